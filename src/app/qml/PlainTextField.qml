// A one-line input of our own over the template: the placeholder in the hint colour while it is
// empty, and a rounded frame that thickens in the primary colour with the focus.
import QtQuick
import QtQuick.Templates as T
import Vorlix

T.TextField {
    id: control

    property real radius: 8

    implicitWidth: implicitBackgroundWidth + leftInset + rightInset || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding, placeholder.implicitHeight + topPadding + bottomPadding)
    padding: 6
    leftPadding: 10
    color: colors.text
    selectionColor: colors.primary
    selectedTextColor: colors.textOnPrimary
    placeholderTextColor: colors.placeholderText
    verticalAlignment: TextInput.AlignVCenter

    // Empties the field and its undo history, which clear() keeps with every character typed.
    function forget() {
        control.text = "";
    }

    Colors {
        id: colors
    }

    Text {
        id: placeholder

        x: control.leftPadding
        y: control.topPadding
        width: control.width - (control.leftPadding + control.rightPadding)
        height: control.height - (control.topPadding + control.bottomPadding)
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        visible: !control.length && !control.preeditText && (!control.activeFocus || control.horizontalAlignment !== Qt.AlignHCenter)
        elide: Text.ElideRight
        renderType: control.renderType
        Accessible.ignored: true
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 40
        radius: control.radius
        color: colors.surface
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? colors.primary : colors.inputBorder
    }
}
