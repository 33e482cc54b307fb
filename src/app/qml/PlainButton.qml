// A button of our own over the template: sized by its content and padding, named by its text for
// a screen reader; each use gives its background and content item in the look's colours.
import QtQuick
import QtQuick.Templates as T

T.Button {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    padding: 6
    horizontalPadding: 8
    spacing: 6
    Accessible.name: text
    Accessible.onPressAction: control.clicked()
}
