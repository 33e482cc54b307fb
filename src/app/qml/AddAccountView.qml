// The account editor form.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vorlix

Item {
    id: root

    required property OTPApp app
    required property AddAccountScreen controller

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16

        TextField {
            objectName: "name_input"
            Layout.fillWidth: true
            text: root.controller.name_text
            onTextEdited: root.controller.name_text = text
        }
        TextField {
            objectName: "issuer_input"
            Layout.fillWidth: true
            text: root.controller.issuer_text
            onTextEdited: root.controller.issuer_text = text
        }
        TextField {
            objectName: "secret_input"
            Layout.fillWidth: true
            text: root.controller.secret_text
            onTextEdited: root.controller.secret_text = text
        }
        TextField {
            objectName: "digits_input"
            Layout.fillWidth: true
            text: root.controller.digits_text
            onTextEdited: root.controller.digits_text = text
        }
        TextField {
            objectName: "period_input"
            Layout.fillWidth: true
            text: root.controller.period_text
            onTextEdited: root.controller.period_text = text
        }
        Label {
            objectName: "status_label"
            text: root.controller.status_text
            color: root.controller.status_color
        }
        RowLayout {
            Button {
                objectName: "cancel_button"
                text: "Cancel"
                onClicked: root.controller.on_cancel()
            }
            Button {
                objectName: "save_button"
                text: root.controller.save_glyph
                font.family: root.app.fonts.Icons
                Accessible.name: "Save"
                onClicked: root.controller.on_save_account()
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
