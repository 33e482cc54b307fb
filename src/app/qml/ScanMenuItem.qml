// One entry of a menu (scan, sort): chosen by a click, the keyboard or a screen reader's press;
// a checked entry shows in bold.
import QtQuick
import QtQuick.Templates as T

T.MenuItem {
    id: menuItem

    property string fontFamily
    property color textColor
    property color highlightColor
    property color clearColor

    signal chosen

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    padding: 6
    spacing: 6
    onTriggered: chosen()
    Accessible.name: text
    Accessible.onPressAction: {
        if (menuItem.menu)
            menuItem.menu.close();
        menuItem.chosen();
    }

    contentItem: Text {
        text: menuItem.text
        font.family: menuItem.fontFamily
        font.pixelSize: 15
        font.bold: menuItem.checked
        color: menuItem.textColor
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
    background: Rectangle {
        color: menuItem.highlighted ? menuItem.highlightColor : menuItem.clearColor
    }
}
