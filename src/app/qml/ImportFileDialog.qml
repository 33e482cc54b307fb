// The file chooser of "Import accounts…": loaded when first asked for, so the dialogs module
// stays out of the start-up.
import QtQuick
import QtQuick.Dialogs
import Vorlix

FileDialog {
    id: dialog

    required property OTPApp app

    function tr(key, fallback) {
        void dialog.app.language_revision; // re-evaluated when the language changes
        const value = dialog.app._(key);
        return value === key ? fallback : value;
    }

    title: tr("import.dialog_title", "Import accounts")
    fileMode: FileDialog.OpenFiles
    nameFilters: [tr("import.dialog_filter", "Backups and exports") + " (*.txt *.html *.htm *.json *.2fas)", tr("import.dialog_all", "All files") + " (*)"]
    onAccepted: {
        const paths = [];
        for (let i = 0; i < dialog.selectedFiles.length; ++i)
            paths.push(dialog.selectedFiles[i].toString());
        dialog.app.import_screen.importFiles(paths);
    }
}
