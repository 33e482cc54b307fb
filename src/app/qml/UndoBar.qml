// The bar that follows a delete: "Deleted NAME" and a button that brings the account back.
import QtQuick
import QtQuick.Templates as T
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

    // The template, not a style's button: the bar stands in the main screen, whose first frame
    // loads no style.
    T.Button {
        id: undoButton

        objectName: "undo_button"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
        height: 40
        padding: 6
        horizontalPadding: 8
        spacing: 6
        text: texts.t("main.undo")
        Accessible.name: text
        Accessible.onPressAction: undoButton.clicked()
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
