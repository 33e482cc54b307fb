// The file chooser of "Import accounts…": loaded when first asked for, so the dialogs module
// stays out of the start-up.
import QtQuick
import QtQuick.Dialogs
import Vorlix

FileDialog {
    id: dialog

    required property OTPApp app

    Texts {
        id: texts

        app: dialog.app
    }

    title: texts.t("import.dialog_title")
    fileMode: FileDialog.OpenFiles
    nameFilters: [texts.t("import.dialog_filter") + " (*.txt *.html *.htm *.json *.2fas *.vorlixbackup)", texts.t("import.dialog_all") + " (*)"]
    onAccepted: {
        const paths = [];
        for (let i = 0; i < dialog.selectedFiles.length; ++i)
            paths.push(dialog.selectedFiles[i].toString());
        dialog.app.import_screen.importFiles(paths);
    }
}
