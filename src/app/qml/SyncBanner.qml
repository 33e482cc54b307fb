// Shown on the main screen about sync: a pass that failed (until one succeeds), or else the
// shared folder's files that could not be read; each can be put away.
import QtQuick
import Vorlix

Banner {
    id: banner

    required property OTPApp app
    readonly property bool failed: banner.app.sync.failure.length > 0

    name: "sync_banner"
    message: failed ? texts.t("sync.banner_failed").arg(banner.app.sync.failure) : banner.app.sync.unreadableText
    primaryText: texts.t("backup.open_settings")
    secondaryText: texts.t("sync.dismiss")
    onPrimaryClicked: banner.app.sm.switchTo("settings", "left")
    onSecondaryClicked: failed ? banner.app.sync.dismiss_failure() : banner.app.sync.dismiss_unreadable()

    Texts {
        id: texts

        app: banner.app
    }
}
