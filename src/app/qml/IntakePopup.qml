// One refusal of the desktop intake: its sentence names it (an untitled popup, read by what it
// says), what was found describes it; OK or Escape closes it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Vorlix

Popup {
    id: popup

    required property OTPApp app
    property string sentence
    property string detail

    readonly property color textColor: "#333333"
    readonly property color mutedText: "#6B7570"
    readonly property color primary: "#29A670"
    readonly property color primaryDark: "#1F7F56"
    readonly property color frameColor: "#D0D5D3"
    readonly property color surface: "white"

    function tr(key, fallback) {
        popup.app.language_revision;
        const text = popup.app._(key);
        return text && text !== key ? text : fallback;
    }

    objectName: "intake_popup"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(380, parent.width - 32) : 0
    modal: true
    closePolicy: Popup.CloseOnEscape
    padding: 16
    onOpened: okButton.forceActiveFocus()
    onClosed: popup.destroy()

    background: Rectangle {
        color: popup.surface
        radius: 8
        border.color: popup.frameColor
    }

    ColumnLayout {
        width: parent.width
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: popup.sentence
        Accessible.description: popup.detail

        Label {
            objectName: "intake_popup_sentence"
            Layout.fillWidth: true
            text: popup.sentence
            wrapMode: Text.Wrap
            color: popup.textColor
            font.family: popup.app.fonts["Roboto-Bold"]
            font.pixelSize: 16
        }
        Label {
            objectName: "intake_popup_detail"
            Layout.fillWidth: true
            visible: popup.detail.length > 0
            text: popup.detail
            // A long path breaks anywhere rather than running out of the popup.
            wrapMode: Text.WrapAnywhere
            color: popup.mutedText
            font.family: popup.app.fonts.Roboto
            font.pixelSize: 14
        }
        Button {
            id: okButton

            objectName: "intake_popup_ok"
            Layout.alignment: Qt.AlignRight
            Layout.preferredWidth: 96
            text: popup.tr("popup.ok", "OK")
            Accessible.name: text
            Accessible.onPressAction: clicked()
            onClicked: popup.close()

            background: Rectangle {
                radius: 4
                color: okButton.down ? popup.primaryDark : popup.primary
            }
            contentItem: Text {
                text: okButton.text
                font.family: popup.app.fonts.Roboto
                font.pixelSize: 15
                color: popup.surface
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
        }
    }
}
