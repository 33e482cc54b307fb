// A banner on the main screen: one message and one or two buttons. `name` prefixes the object
// names of its message and buttons.
import QtQuick
import Vorlix

Rectangle {
    id: banner

    property string name
    property string message
    property string primaryText
    property string secondaryText
    property string fontFamily
    property string boldFontFamily
    // Warnings are drawn in the warning colours; the reminder is quieter.
    property bool warning: true

    signal primaryClicked
    signal secondaryClicked

    implicitHeight: content.implicitHeight
    radius: 12
    color: warning ? colors.warningSurface : colors.surfaceTint
    border.color: warning ? colors.warning : colors.primary

    Colors {
        id: colors
    }

    Column {
        id: content

        anchors.left: parent.left
        anchors.right: parent.right
        padding: 12
        spacing: 8

        readonly property real innerWidth: width - leftPadding - rightPadding

        Text {
            objectName: banner.name + "_message"
            width: content.innerWidth
            text: banner.message
            wrapMode: Text.Wrap
            font.family: banner.fontFamily
            font.pixelSize: 14
            color: colors.text
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: content.rightPadding
            spacing: 8

            BannerButton {
                objectName: banner.name + "_secondary"
                visible: banner.secondaryText.length > 0
                width: Math.max(100, implicitWidth)
                fontFamily: banner.boldFontFamily
                text: banner.secondaryText
                onClicked: banner.secondaryClicked()
            }
            BannerButton {
                objectName: banner.name + "_primary"
                primary: true
                width: Math.max(120, implicitWidth)
                fontFamily: banner.boldFontFamily
                text: banner.primaryText
                onClicked: banner.primaryClicked()
            }
        }
    }
}
