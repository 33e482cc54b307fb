// The main screen: top bar, the selected account's code and countdown, the account list.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vorlix

Item {
    id: root

    required property OTPApp app
    required property MainScreen controller

    Rectangle {
        id: topBar

        objectName: "top_bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: "#29A670"

        Label {
            anchors.centerIn: parent
            text: "Vorlix"
            color: "white"
            font.pixelSize: 22
        }
        Button {
            objectName: "add_button"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "+"
            Accessible.name: "Add account"
            onClicked: root.controller.open_add_account()
        }
    }

    Item {
        id: mainScroll

        objectName: "main_scroll"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.height - topBar.height

        ColumnLayout {
            anchors.fill: parent
            spacing: 8

            Label {
                objectName: "account_name"
                Layout.alignment: Qt.AlignHCenter
                text: root.controller.account_name_text
            }
            Label {
                objectName: "otp_label"
                Layout.alignment: Qt.AlignHCenter
                text: root.controller.otp_text
                font.pixelSize: 40
            }
            Label {
                objectName: "time_left_label"
                Layout.alignment: Qt.AlignHCenter
                text: root.controller.time_left_text
                color: root.controller.time_left_color
            }
            ProgressBar {
                objectName: "progress_bar"
                Layout.fillWidth: true
                from: 0
                to: root.controller.progress_max
                value: root.controller.time_left
            }
            ListView {
                objectName: "accounts_list_box"
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                model: root.controller.accounts_model
                delegate: AccountRow {
                    required property int index
                    width: ListView.view.width
                    onSelectClicked: root.controller.select_row(index)
                    onEditClicked: root.controller.edit_row(index)
                    onDeleteClicked: root.controller.delete_row(index)
                }
            }
        }
    }
}
