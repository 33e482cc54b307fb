// The bar that follows a delete: "Deleted NAME" and a button that brings the account back.
import QtQuick
import Vorlix

Rectangle {
    id: bar

    required property OTPApp app
    required property DeleteUndo undo
    // Where keyboard focus goes when the bar goes away under it.
    property Item focusHome: null
    // After the account is back (to bring its row into view).
    signal undone

    objectName: "undo_bar"
    visible: bar.undo.active
    implicitHeight: 52
    radius: 10
    color: colors.undoBar

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: bar.app
    }

    onVisibleChanged: {
        if (!bar.visible && undoButton.activeFocus && bar.focusHome)
            bar.focusHome.forceActiveFocus();
    }

    Text {
        objectName: "undo_message"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: undoButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: bar.undo.message
        elide: Text.ElideRight
        font.pixelSize: 15
        color: colors.textOnPrimary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    PlainButton {
        id: undoButton

        objectName: "undo_button"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        height: 40
        text: texts.t("main.undo")
        onClicked: {
            bar.undo.undo();
            bar.undone();
        }

        background: Rectangle {
            radius: 8
            color: undoButton.down ? colors.pressOnUndoBar : colors.transparent
            border.width: undoButton.visualFocus ? 2 : 0
            border.color: colors.undoAction
        }
        contentItem: Text {
            text: undoButton.text
            font.bold: true
            font.pixelSize: 15
            font.capitalization: Font.AllUppercase
            color: colors.undoAction
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
    }
}
