// Refusals of the desktop intake (no code in an image, not an authenticator link, a failed
// screen capture, …): each opens its own popup, named by its sentence, with what was found.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Vorlix

Item {
    id: root

    required property OTPApp app

    readonly property color textColor: "#333333"
    readonly property color mutedText: "#6B7570"
    readonly property color primary: "#29A670"
    readonly property color primaryDark: "#1F7F56"
    readonly property color frameColor: "#D0D5D3"
    readonly property color surface: "white"

    function tr(key, fallback) {
        root.app.language_revision;
        const text = root.app._(key);
        return text && text !== key ? text : fallback;
    }

    Connections {
        function onFailurePopupRequested(sentence, detail) {
            const popup = popupComponent.createObject(root, {
                    "sentence": sentence,
                    "detail": detail
                });
            if (popup)
                popup.open();
            else
                console.error("DESKTOP: Error showing popup: " + popupComponent.errorString());
        }

        target: root.app.intake
    }

    Component {
        id: popupComponent

        Popup {
            id: popup

            property string sentence
            property string detail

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
                color: root.surface
                radius: 8
                border.color: root.frameColor
            }

            ColumnLayout {
                width: parent.width
                spacing: 12
                // Untitled: the sentence names it, what was found describes it.
                Accessible.role: Accessible.Dialog
                Accessible.name: popup.sentence
                Accessible.description: popup.detail

                Label {
                    objectName: "intake_popup_sentence"
                    Layout.fillWidth: true
                    text: popup.sentence
                    wrapMode: Text.Wrap
                    color: root.textColor
                    font.family: root.app.fonts["Roboto-Bold"]
                    font.pixelSize: 16
                }
                Label {
                    objectName: "intake_popup_detail"
                    Layout.fillWidth: true
                    visible: popup.detail.length > 0
                    text: popup.detail
                    wrapMode: Text.WrapAnywhere
                    color: root.mutedText
                    font.family: root.app.fonts.Roboto
                    font.pixelSize: 14
                }
                Button {
                    id: okButton

                    objectName: "intake_popup_ok"
                    Layout.alignment: Qt.AlignRight
                    Layout.preferredWidth: 96
                    text: root.tr("popup.ok", "OK")
                    Accessible.name: text
                    Accessible.onPressAction: clicked()
                    onClicked: popup.close()

                    background: Rectangle {
                        radius: 4
                        color: okButton.down ? root.primaryDark : root.primary
                    }
                    contentItem: Text {
                        text: okButton.text
                        font.family: root.app.fonts.Roboto
                        font.pixelSize: 15
                        color: root.surface
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                }
            }
        }
    }
}
