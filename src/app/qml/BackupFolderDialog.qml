// The folder chooser of Settings → Backups: loaded when first asked for, so the dialogs module
// stays out of the start-up.
import QtQuick
import QtQuick.Dialogs
import Vorlix

FolderDialog {
    id: dialog

    required property OTPApp app
    // The chosen folder's URL.
    signal chosen(string url)

    Texts {
        id: texts

        app: dialog.app
    }

    title: texts.t("backup.choose_folder")
    onAccepted: dialog.chosen(String(dialog.selectedFolder))
}
