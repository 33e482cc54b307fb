// A short message that closes itself after a delay or on a touch outside it; every request
// creates its own instance, which is destroyed once closed.
import QtQuick
import QtQuick.Templates as T
import Vorlix

PlainDialog {
    id: popup

    property string message
    property string fontFamily
    property int fontSize: 16
    property real wrapWidth: 200
    property int closeAfter: 1000

    anchors.centerIn: parent
    padding: 0
    // Whether it holds the keyboard while it shows. A popup that does is modal without dimming: a
    // touch outside closes the top popup and reaches nothing below. One that does not (the copy
    // confirmation) leaves every key and touch to the window and closes by its timer.
    property bool takesKeys: true

    modal: takesKeys
    focus: takesKeys
    dim: false
    closePolicy: takesKeys ? T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape : T.Popup.CloseOnPressOutside
    onClosed: destroy()

    Colors {
        id: colors
    }

    Timer {
        interval: popup.closeAfter
        running: popup.opened
        onTriggered: popup.close()
    }

    background: Item {
        // A plain offset rectangle as shadow: cheap, and drawn alike by every scene graph.
        Rectangle {
            x: 0
            y: 3
            width: parent.width
            height: parent.height
            radius: 12
            color: colors.shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: colors.surface
            border.color: colors.popupBorder
        }
    }

    // The title (the dialog's accessible name); a popup without one shows no bar at all.
    header: Item {
        visible: popup.title.length > 0
        implicitHeight: visible ? titleLabel.implicitHeight + 26 : 0

        Text {
            id: titleLabel

            objectName: "feedback_title"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.top: parent.top
            anchors.topMargin: 14
            text: popup.title
            horizontalAlignment: Text.AlignHCenter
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
            color: colors.primary
        }
    }

    contentItem: Item {
        // Without a title the message itself names the alert; with one, the title names it and
        // the message is its description, so a screen reader reads both.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: popup.title.length > 0 ? popup.title : popup.message
        Accessible.description: popup.title.length > 0 ? popup.message : ""

        Text {
            objectName: "feedback_message"
            anchors.centerIn: parent
            width: popup.wrapWidth
            text: popup.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: popup.fontSize
            // The toolkit's default font unless the popup names another.
            Component.onCompleted: {
                if (popup.fontFamily.length > 0)
                    font.family = popup.fontFamily;
            }
            color: colors.text
        }
    }
}
