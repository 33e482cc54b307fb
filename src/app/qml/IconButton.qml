// A round button that shows one glyph of the icon font, with a visible pressed state.
import QtQuick
import QtQuick.Templates as T
import Vorlix

// The template, not a style's button: it draws itself, and the first frame loads no style.
T.AbstractButton {
    id: control

    property string glyph
    property string fontFamily
    property color glyphColor: colors.text
    property color pressedColor: colors.pressOnSurface
    property real glyphSize: 24

    implicitWidth: 44
    implicitHeight: 44
    Accessible.role: Accessible.Button
    Accessible.onPressAction: control.clicked()

    Colors {
        id: colors
    }

    contentItem: Text {
        text: control.glyph
        font.family: control.fontFamily
        font.pixelSize: control.glyphSize
        color: control.glyphColor
        opacity: control.enabled ? 1 : 0.4
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }

    background: Rectangle {
        radius: width / 2
        color: control.down ? control.pressedColor : colors.transparent
        border.width: control.visualFocus ? 2 : 0
        border.color: control.glyphColor
    }
}
