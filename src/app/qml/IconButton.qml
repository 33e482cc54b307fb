// A round button that shows one glyph of the icon font, with a visible pressed state.
import QtQuick
import QtQuick.Templates as T
import Vorlix

// The template, not a style's button: it draws itself, and the first frame loads no style.
T.AbstractButton {
    id: control

    // The look's colours, from the file that places the button: one set for all of its buttons
    // (the rows of a long list among them), not one made for each.
    required property Colors look

    property string glyph
    property string fontFamily
    property color glyphColor: control.look.text
    property color pressedColor: control.look.pressOnSurface
    property real glyphSize: 24

    implicitWidth: 44
    implicitHeight: 44
    Accessible.role: Accessible.Button
    Accessible.onPressAction: control.clicked()

    // The glyph is a plain child rather than the template's deferred content item: one row of
    // the account list holds two of these buttons, and a long list builds many rows at once.
    Text {
        anchors.fill: parent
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
        color: control.down ? control.pressedColor : control.look.transparent
        border.width: control.visualFocus ? 2 : 0
        border.color: control.glyphColor
    }
}
