// The image file chooser of the scan menu, made when it is asked for (loading the dialogs module
// costs start-up time that most runs never need); it opens as soon as it is made.
import QtQuick
import QtQuick.Dialogs
import Vorlix

FileDialog {
    id: dialog

    required property IntakeController intake

    objectName: "scan_file_dialog"
    fileMode: FileDialog.OpenFile
    nameFilters: dialog.intake.image_name_filters
    onAccepted: dialog.intake.open_image_file(dialog.selectedFile)
    Component.onCompleted: dialog.open()
}
