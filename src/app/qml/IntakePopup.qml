// One refusal of the desktop intake: its sentence names it (an untitled popup, read by what it
// says), what was found describes it; OK or Escape closes it.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vorlix

PlainPopup {
    id: popup

    required property OTPApp app
    property string sentence
    property string detail
    // Registered font families by name (a map, read loosely).
    readonly property var fonts: app.fonts

    objectName: "intake_popup"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(380, parent.width - 32) : 0
    modal: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 16
    onOpened: okButton.forceActiveFocus()
    onClosed: popup.destroy()

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: popup.app
    }

    background: Rectangle {
        color: colors.surface
        radius: 8
        border.color: colors.dialogBorder
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: popup.sentence
        Accessible.description: popup.detail

        T.Label {
            objectName: "intake_popup_sentence"
            Layout.fillWidth: true
            text: popup.sentence
            wrapMode: Text.Wrap
            color: colors.text
            font.family: popup.fonts["Roboto-Bold"]
            font.pixelSize: 16
        }
        T.Label {
            objectName: "intake_popup_detail"
            Layout.fillWidth: true
            visible: popup.detail.length > 0
            text: popup.detail
            // A long path breaks anywhere rather than running out of the popup.
            wrapMode: Text.WrapAnywhere
            color: colors.mutedText
            font.family: popup.fonts["Roboto"]
            font.pixelSize: 14
        }
        PlainButton {
            id: okButton

            objectName: "intake_popup_ok"
            Layout.alignment: Qt.AlignRight
            Layout.preferredWidth: 96
            text: texts.t("intake.ok")
            onClicked: popup.close()

            background: Rectangle {
                radius: 4
                color: okButton.down ? colors.primaryDarker : colors.primary
            }
            contentItem: Text {
                text: okButton.text
                font.family: popup.fonts["Roboto"]
                font.pixelSize: 15
                color: colors.textOnPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
        }
    }
}
