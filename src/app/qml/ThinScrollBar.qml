// The scroll bar of our lists and forms: a thin handle in the look's greys, shown while the view
// moves and fading out after it.
import QtQuick
import QtQuick.Templates as T
import Vorlix

T.ScrollBar {
    id: scrollBar

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
    padding: 2
    visible: policy !== T.ScrollBar.AlwaysOff
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height

    Colors {
        id: colors
    }

    contentItem: Rectangle {
        implicitWidth: scrollBar.interactive ? 6 : 2
        implicitHeight: scrollBar.interactive ? 6 : 2
        radius: width / 2
        color: scrollBar.pressed ? colors.scrollHandlePressed : colors.scrollHandle
        opacity: 0.0

        states: State {
            name: "active"
            when: scrollBar.policy === T.ScrollBar.AlwaysOn || (scrollBar.active && scrollBar.size < 1.0)
            PropertyChanges {
                scrollBar.contentItem.opacity: 0.75
            }
        }
        transitions: Transition {
            from: "active"
            SequentialAnimation {
                PauseAnimation {
                    duration: 450
                }
                NumberAnimation {
                    target: scrollBar.contentItem
                    duration: 200
                    property: "opacity"
                    to: 0.0
                }
            }
        }
    }
}
