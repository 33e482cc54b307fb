// Asks for the password of an encrypted backup given to the import; stays while its key is
// derived, and says "Wrong password" when it did not open.
import QtQuick
import QtQuick.Templates as T
import Vorlix

PlainDialog {
    id: popup

    required property OTPApp app
    property string fontFamily
    property string boldFontFamily
    readonly property ImportController controller: app.import_screen
    readonly property bool busy: controller.backup_busy

    function submit() {
        if (popup.busy)
            return;
        Qt.inputMethod.commit(); // qmllint disable type
        popup.controller.open_backup(passwordInput.text);
        passwordInput.forget();
        passwordInput.forceActiveFocus();
    }

    objectName: "backup_password_popup"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(360, parent.width - 32) : 360
    padding: 16
    modal: true
    closePolicy: busy ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape
    title: popup.controller.backup_waiting
    onOpened: passwordInput.forceActiveFocus()
    onClosed: {
        passwordInput.forget();
        if (popup.controller.backup_waiting.length > 0)
            popup.controller.cancel_backup();
    }

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: popup.app
    }

    Connections {
        target: popup.controller
        function onBackupChanged() {
            if (popup.controller.backup_waiting.length === 0)
                popup.close();
        }
    }

    background: Rectangle {
        radius: 12
        color: colors.surface
        border.color: colors.popupBorder
    }

    header: Text {
        topPadding: 16
        leftPadding: 16
        rightPadding: 16
        text: popup.title
        wrapMode: Text.Wrap
        font.family: popup.boldFontFamily
        font.pixelSize: 16
        color: colors.text
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Column {
        width: parent.width
        spacing: 10

        Text {
            objectName: "backup_password_intro"
            width: parent.width
            text: texts.t("import.backup_password")
            wrapMode: Text.Wrap
            font.family: popup.fontFamily
            font.pixelSize: 14
            color: colors.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PasswordField {
            id: passwordInput

            objectName: "backup_password_field"
            width: parent.width
            enabled: !popup.busy
            font.family: popup.fontFamily
            placeholderText: texts.t("backup.password")
            onAccepted: popup.submit()
        }
        BannerButton {
            objectName: "backup_password_open"
            width: parent.width
            fontFamily: popup.boldFontFamily
            primary: true
            enabled: !popup.busy
            text: texts.t("import.backup_open")
            onClicked: popup.submit()
        }
        BannerButton {
            objectName: "backup_password_cancel"
            width: parent.width
            fontFamily: popup.boldFontFamily
            enabled: !popup.busy
            text: texts.t("editor.cancel")
            onClicked: popup.close()
        }
        BusyDots {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 32
            running: popup.busy
            visible: running
        }
        Text {
            objectName: "backup_password_error"
            width: parent.width
            visible: text.length > 0
            text: popup.controller.backup_error
            wrapMode: Text.Wrap
            font.family: popup.fontFamily
            font.pixelSize: 14
            color: colors.errorText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
