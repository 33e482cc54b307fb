// A popup of our own over the template: sized by its content, dimming the window behind it in
// the look's shade while it is modal; each use gives its background.
import QtQuick
import QtQuick.Templates as T
import Vorlix

T.Popup {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
    padding: 12

    Colors {
        id: colors
    }

    // The dimming items are made from components, which qmllint in Qt 6.4 reports as unqualified
    // access to this file's ids: that version cannot mark a component as bound to its file.
    // qmllint disable unqualified
    T.Overlay.modal: Rectangle {
        color: colors.scrim
    }
    T.Overlay.modeless: Rectangle {
        color: colors.scrimLight
    }
    // qmllint enable unqualified
}
