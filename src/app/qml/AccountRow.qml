// One row of the account list: name and issuer, with select, edit and delete controls.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

Rectangle {
    id: row

    required property string name
    required property string issuer
    required property color background_color
    required property bool selected

    signal selectClicked
    signal editClicked
    signal deleteClicked

    height: 56
    color: selected ? "#DFF3EA" : background_color

    RowLayout {
        anchors.fill: parent
        anchors.margins: 6

        Button {
            objectName: "select_button"
            Layout.fillWidth: true
            text: row.name
            Accessible.name: row.name
            onClicked: row.selectClicked()
        }
        Button {
            objectName: "edit_button"
            text: "Edit"
            onClicked: row.editClicked()
        }
        Button {
            objectName: "delete_button"
            text: "Delete"
            onClicked: row.deleteClicked()
        }
    }
}
