// The invitation to support the project: an icon, the address of the support page and one
// button; the controller does the copying, the closing and the browser launch.
import QtQuick
import QtQuick.Templates as T
import Vorlix

PlainDialog {
    id: popup

    required property MainScreen controller
    property string iconFont
    property string message: controller.support_message
    // The controller changes it after a copy.
    property string button_text: controller.support_button_text

    anchors.centerIn: parent
    width: parent ? parent.width * 0.7 : 0
    height: parent ? parent.height * 0.5 : 0
    padding: 0
    title: controller.support_title
    modal: true
    closePolicy: T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape
    onClosed: destroy()

    Colors {
        id: colors
    }

    background: Rectangle {
        radius: 12
        color: colors.surface
        border.color: colors.popupBorder
    }

    header: Item {
        implicitHeight: titleLabel.implicitHeight + 26

        Text {
            id: titleLabel

            objectName: "support_title"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.top: parent.top
            anchors.topMargin: 14
            text: popup.title
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: 16
            font.bold: true
            color: colors.text
        }
        Rectangle {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 32
            height: 2
            radius: 1
            color: colors.warning
        }
    }

    // The box: 20 px inside its edges, 10 px between children, heights shared 0.25/0.45/0.3.
    Column {
        id: box

        readonly property real share: height - topPadding - bottomPadding - 2 * spacing

        anchors.fill: parent
        padding: 20
        spacing: 10
        // What a screen reader finds: the dialog named by its title and described by its text.
        Accessible.role: Accessible.Dialog
        Accessible.name: popup.title
        Accessible.description: popup.message

        Text {
            objectName: "support_icon"
            width: box.width - box.leftPadding - box.rightPadding
            height: box.share * 0.25
            text: "\uF176"
            font.family: popup.iconFont
            font.pixelSize: 48
            color: colors.warning
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }

        Item {
            width: box.width - box.leftPadding - box.rightPadding
            height: box.share * 0.45

            Text {
                objectName: "support_text"
                anchors.horizontalCenter: parent.horizontalCenter
                // Wraps at 300 px; a narrower window wraps it at the box's width instead.
                width: Math.min(300, parent.width)
                height: parent.height
                text: popup.message
                color: colors.messageText
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                fontSizeMode: Text.Fit
                minimumPixelSize: 9
                minimumPointSize: 7
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        PlainButton {
            id: copyButton

            objectName: "support_copy_button"
            width: box.width - box.leftPadding - box.rightPadding
            height: box.share * 0.3
            text: popup.button_text
            onClicked: popup.controller.copy_and_close(popup)

            // The same flat fill whether pressed or not.
            background: Rectangle {
                radius: 8
                color: colors.warning
            }
            contentItem: Text {
                text: copyButton.text
                color: colors.textOnWarning
                font.pixelSize: 15
                font.bold: true
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
