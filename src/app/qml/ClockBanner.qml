// Shown on the main screen when the system clock is not set automatically: codes made from a
// clock that drifts are refused by the servers. "Dismiss" hides it until the next start.
import QtQuick
import Vorlix

Rectangle {
    id: banner

    required property OTPApp app
    required property MainScreen controller
    property string fontFamily
    property string boldFontFamily

    implicitHeight: content.implicitHeight
    radius: 12
    color: colors.warningSurface
    border.color: colors.warning

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: banner.app
    }

    Column {
        id: content

        anchors.left: parent.left
        anchors.right: parent.right
        padding: 12
        spacing: 8

        readonly property real innerWidth: width - leftPadding - rightPadding

        Text {
            objectName: "clock_warning_message"
            width: content.innerWidth
            text: texts.t("clock.warning")
            wrapMode: Text.Wrap
            font.family: banner.fontFamily
            font.pixelSize: 14
            color: colors.text
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        BannerButton {
            objectName: "clock_dismiss_button"
            anchors.right: parent.right
            anchors.rightMargin: content.rightPadding
            width: Math.max(120, implicitWidth)
            fontFamily: banner.boldFontFamily
            text: texts.t("clock.dismiss")
            onClicked: banner.controller.dismiss_clock_warning()
        }
    }
}
