// Shown on the main screen about the backups: a backup that failed (it stays until a later one
// succeeds), or the reminder to set backups up. One message and one or two buttons.
import QtQuick
import Vorlix

Rectangle {
    id: banner

    required property OTPApp app
    property string fontFamily
    property string boldFontFamily
    readonly property bool failed: banner.app.backups.failure.length > 0
    readonly property string message: failed ? texts.t("backup.banner_failed").arg(banner.app.backups.failure) : texts.t("backup.reminder")
    readonly property string primaryText: failed ? texts.t("backup.open_settings") : texts.t("backup.set_up")
    readonly property string secondaryText: failed ? "" : texts.t("backup.later")
    // Warnings are drawn in the warning colours; the reminder is quieter.
    readonly property bool warning: failed

    implicitHeight: content.implicitHeight
    radius: 12
    color: warning ? colors.warningSurface : colors.surfaceTint
    border.color: warning ? colors.warning : colors.primary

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
            objectName: "backup_banner_message"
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
                objectName: "backup_banner_secondary"
                visible: banner.secondaryText.length > 0
                width: Math.max(100, implicitWidth)
                fontFamily: banner.boldFontFamily
                text: banner.secondaryText
                onClicked: banner.app.backups.remind_later()
            }
            BannerButton {
                objectName: "backup_banner_primary"
                primary: true
                width: Math.max(120, implicitWidth)
                fontFamily: banner.boldFontFamily
                text: banner.primaryText
                onClicked: banner.app.sm.switchTo("settings", "left")
            }
        }
    }
}
