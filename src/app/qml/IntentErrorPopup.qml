// The modal error popup of the link intake: a title, the message and the button that closes it.
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Vorlix

PlainPopup {
    id: popup

    property string title
    property string message
    property string fontFamily
    // What the title and the message are, for a screen reader.
    property string titleDescription
    property string messageDescription
    // The system's own fixed text, the same in every language.
    property string acceptText

    objectName: "intent_error_popup"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? parent.width * 0.8 : 0
    height: parent ? parent.height * 0.4 : 0
    modal: true
    // Only "Aceptar" closes it: the user must read the error.
    closePolicy: T.Popup.NoAutoClose
    padding: 0
    onClosed: popup.destroy()

    Colors {
        id: colors
    }

    background: Rectangle {
        color: colors.surface
        radius: 6
        border.color: colors.dialogBorder
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        // The title names the dialog and the message describes it: a screen reader
        // reads both when the popup opens.
        Accessible.role: Accessible.Dialog
        Accessible.name: popup.title
        Accessible.description: popup.message

        T.Label {
            objectName: "intent_error_title"
            Layout.fillWidth: true
            Layout.margins: 10
            text: popup.title
            color: colors.primary
            font.family: popup.fontFamily
            font.bold: true
            font.pixelSize: 18
            elide: Text.ElideRight
            Accessible.description: popup.titleDescription
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 2
            color: colors.primary
        }
        // The message box: 10 pixels of margin and spacing, message 0.7 and button 0.3
        // of what is left. Anchored in a plain item so that the shares do not feed back
        // into the layout's own size.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                id: box

                readonly property real share: Math.max(0, height - spacing)

                anchors.fill: parent
                anchors.margins: 10
                spacing: 10

                T.Label {
                    objectName: "intent_error_message"
                    // Wrapped at 400 pixels, or at the popup's width when it is narrower.
                    Layout.preferredWidth: Math.min(400, box.width)
                    Layout.preferredHeight: box.share * 0.7
                    Layout.alignment: Qt.AlignHCenter
                    text: popup.message
                    color: colors.text
                    font.family: popup.fontFamily
                    font.pixelSize: 15
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    clip: true
                    Accessible.description: popup.messageDescription
                }
                PlainButton {
                    id: acceptButton

                    objectName: "intent_error_accept"
                    Layout.fillWidth: true
                    Layout.preferredHeight: box.share * 0.3
                    text: popup.acceptText
                    font.family: popup.fontFamily
                    font.pixelSize: 16
                    // clicked comes with the release of the button
                    onClicked: popup.close()

                    background: Rectangle {
                        radius: 4
                        color: acceptButton.down ? colors.primaryDarker : colors.primary
                    }
                    contentItem: Text {
                        text: acceptButton.text
                        font: acceptButton.font
                        color: colors.textOnPrimary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
        }
    }
}
