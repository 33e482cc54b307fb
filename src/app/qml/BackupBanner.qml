// Shown on the main screen about the backups: a backup that failed (it stays until a later one
// succeeds), or the reminder to set backups up.
import QtQuick
import Vorlix

Banner {
    id: banner

    required property OTPApp app
    readonly property bool failed: banner.app.backups.failure.length > 0

    name: "backup_banner"
    message: failed ? texts.t("backup.banner_failed").arg(banner.app.backups.failure) : texts.t("backup.reminder")
    primaryText: failed ? texts.t("backup.open_settings") : texts.t("backup.set_up")
    secondaryText: failed ? "" : texts.t("backup.later")
    // Warnings are drawn in the warning colours; the reminder is quieter.
    warning: failed
    onPrimaryClicked: banner.app.sm.switchTo("settings", "left")
    onSecondaryClicked: banner.app.backups.remind_later()

    Texts {
        id: texts

        app: banner.app
    }
}
