// One row of the account list: name and issuer, with select, edit and delete controls.
import QtQuick
import QtQuick.Controls.Basic

Rectangle {
    id: row

    required property string name
    required property string issuer
    required property color background_color
    required property bool selected

    // Set by the list: the fonts and the (translated) names of the controls.
    property string iconFont
    property string textFont
    property string editName: "Edit"
    property string deleteName: "Delete"

    signal selectClicked
    signal editClicked
    signal deleteClicked

    implicitHeight: 64
    color: selected ? "#E4F4EC" : background_color
    Accessible.role: Accessible.ListItem
    Accessible.name: row.name
    Accessible.description: row.issuer
    Accessible.selected: row.selected

    // The selected row is marked by a bar in the primary colour as well as by its tint.
    Rectangle {
        width: 4
        height: parent.height
        color: "#29A670"
        visible: row.selected
    }

    AbstractButton {
        id: selectButton

        objectName: "select_button"
        anchors.left: parent.left
        anchors.right: editButton.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        leftPadding: 16
        rightPadding: 8
        Accessible.role: Accessible.Button
        Accessible.name: row.name
        Accessible.description: row.issuer
        Accessible.onPressAction: selectButton.clicked()
        onClicked: row.selectClicked()

        background: Rectangle {
            color: selectButton.down ? Qt.rgba(0.16, 0.65, 0.44, 0.14) : "transparent"
        }

        contentItem: Item {
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                text: row.selected ? "\uF43E" : "\uF43D"
                font.family: row.iconFont
                font.pixelSize: 22
                color: row.selected ? "#29A670" : "#A3ADA9"
                Accessible.ignored: true
            }

            Column {
                anchors.left: parent.left
                anchors.leftMargin: 36
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    width: parent.width
                    text: row.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: row.textFont
                    font.pixelSize: 16
                    font.bold: row.selected
                    color: "#333333"
                    Accessible.ignored: true
                }
                Text {
                    width: parent.width
                    text: row.issuer
                    visible: row.issuer.length > 0
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: row.textFont
                    font.pixelSize: 13
                    color: "#6B7570"
                    Accessible.ignored: true
                }
            }
        }
    }

    IconButton {
        id: editButton

        objectName: "edit_button"
        anchors.right: deleteButton.left
        anchors.verticalCenter: parent.verticalCenter
        glyph: "\uF3EB"
        fontFamily: row.iconFont
        glyphColor: "#55625C"
        glyphSize: 22
        Accessible.name: row.editName
        Accessible.description: row.name
        onClicked: row.editClicked()
    }

    IconButton {
        id: deleteButton

        objectName: "delete_button"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        glyph: "\uF1C0"
        fontFamily: row.iconFont
        glyphColor: "#F54336"
        pressedColor: Qt.rgba(0.96, 0.26, 0.21, 0.16)
        glyphSize: 22
        Accessible.name: row.deleteName
        Accessible.description: row.name
        onClicked: row.deleteClicked()
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: "#E3E8E5"
    }
}
