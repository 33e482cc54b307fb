// How hard the new password being typed is to guess: a bar filled in three steps and its word,
// read by screen readers as one line. Nothing shows while the field is empty.
import QtQuick
import Vorlix

Column {
    id: meter

    required property OTPApp app
    // The text of the new-password field it sits under.
    property string password
    property string fontFamily
    readonly property int level: PasswordStrength.level(meter.password)
    readonly property color tone: level === PasswordStrength.Weak ? colors.errorText : level === PasswordStrength.Fair ? colors.sameSecret : colors.primaryDark
    readonly property string label: level === PasswordStrength.Weak ? texts.t("strength.weak") : level === PasswordStrength.Fair ? texts.t("strength.fair") : texts.t("strength.strong")

    visible: level !== PasswordStrength.None
    spacing: 4
    Accessible.role: Accessible.StaticText
    Accessible.name: meter.label
    Accessible.description: texts.t("strength.name")

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: meter.app
    }

    // The track, filled a third for each step.
    Rectangle {
        width: meter.width
        height: 4
        radius: 2
        color: colors.progressTrack

        Rectangle {
            width: parent.width * meter.level / 3
            height: parent.height
            radius: parent.radius
            color: meter.tone
        }
    }
    Text {
        objectName: "strength_label"
        width: meter.width
        text: meter.label
        wrapMode: Text.Wrap
        font.family: meter.fontFamily
        font.pixelSize: 13
        color: meter.tone
        Accessible.ignored: true
    }
}
