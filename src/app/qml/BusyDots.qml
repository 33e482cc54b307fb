// A busy indicator of our own over the template: a ring of dots that turns while the work runs,
// plain rectangles that every scene graph draws.
import QtQuick
import QtQuick.Templates as T
import Vorlix

T.BusyIndicator {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    padding: 6

    Colors {
        id: colors
    }

    contentItem: Item {
        implicitWidth: 48
        implicitHeight: 48
        opacity: control.running ? 1 : 0

        Behavior on opacity  {
            OpacityAnimator {
                duration: 250
            }
        }

        // The delegate uses this file's ids, which qmllint in Qt 6.4 reports as unqualified
        // access: that version cannot mark a component as bound to its file.
        // qmllint disable unqualified
        Repeater {
            model: 10

            Rectangle {
                required property int index
                readonly property real size: control.availableWidth / 6
                readonly property real angle: index / 10 * 2 * Math.PI

                x: (control.availableWidth - size) / 2 + Math.cos(angle) * (control.availableWidth - size) / 2
                y: (control.availableHeight - size) / 2 + Math.sin(angle) * (control.availableHeight - size) / 2
                width: size
                height: size
                radius: size / 2
                color: colors.busy
                opacity: 0.2 + 0.8 * index / 9
            }
        }

        // qmllint enable unqualified
        RotationAnimator on rotation  {
            from: 0
            to: 360
            duration: 1200
            loops: Animation.Infinite
            running: control.running && control.visible
        }
    }
}
