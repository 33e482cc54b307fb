// The code of the next period under the current one, shown in the last seconds of a period. It
// takes no more room than the gap it stands in (its text reaches into the spacing around it), so
// the card neither grows nor jumps when it shows.
import QtQuick
import Vorlix

Item {
    id: slot

    required property OTPApp app
    // "Next: 123 456", or empty while the current period has time left.
    property string text
    property string fontFamily

    implicitHeight: 8

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: slot.app
    }

    Text {
        objectName: "next_code_label"
        anchors.centerIn: parent
        visible: slot.text.length > 0
        text: slot.text
        font.family: slot.fontFamily
        font.pixelSize: 13
        color: colors.mutedText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.description: texts.t("main.next_code")
    }
}
