// Asks for the password of a new list in place of a damaged protected file, typed twice as a new
// password is in the settings, or for the explicit choice of a list without one. It closes when
// the new list is there, and stays while its key is derived.
import QtQuick
import QtQuick.Templates as T
import Vorlix

PlainDialog {
    id: popup

    required property OTPApp app
    required property MainScreen controller
    property string fontFamily
    property string boldFontFamily
    readonly property bool busy: app.lock.busy

    // Asks once more about a weak password before the key is derived.
    function submit() {
        if (popup.busy)
            return;
        Qt.inputMethod.commit(); // qmllint disable type
        if (newPasswordInput.text.length > 0 && newPasswordInput.text === repeatPasswordInput.text)
            weakPopup.confirm(newPasswordInput.text, popup.start);
        else
            popup.start();
    }

    function start() {
        popup.controller.start_protected_list(newPasswordInput.text, repeatPasswordInput.text);
        // The typed text is not kept on the screen while the key is derived.
        newPasswordInput.forget();
        repeatPasswordInput.forget();
        newPasswordInput.forceActiveFocus();
    }

    objectName: "new_list_password_popup"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(360, parent.width - 32) : 360
    padding: 16
    modal: true
    closePolicy: busy ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape
    title: texts.t("damaged.new_list")
    onOpened: newPasswordInput.forceActiveFocus()
    onClosed: {
        newPasswordInput.forget();
        repeatPasswordInput.forget();
    }

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: popup.app
    }

    WeakPasswordPopup {
        id: weakPopup

        app: popup.app
        fontFamily: popup.fontFamily
        boldFontFamily: popup.boldFontFamily
        onDeclined: newPasswordInput.forceActiveFocus()
    }

    Connections {
        target: popup.controller
        function onLoad_errorChanged() {
            if (popup.controller.load_error.length === 0)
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

    // A plain child rather than the template's deferred content item: its fields have ids.
    Column {
        width: parent.width
        spacing: 10

        Text {
            objectName: "new_list_password_intro"
            width: parent.width
            text: texts.t("damaged.new_list_password")
            wrapMode: Text.Wrap
            font.family: popup.fontFamily
            font.pixelSize: 14
            color: colors.text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PasswordField {
            id: newPasswordInput

            objectName: "new_list_password_input"
            width: parent.width
            enabled: !popup.busy
            font.family: popup.fontFamily
            placeholderText: texts.t("settings.new_password")
            onAccepted: repeatPasswordInput.forceActiveFocus()
        }
        StrengthMeter {
            objectName: "new_list_strength_meter"
            width: parent.width
            app: popup.app
            password: newPasswordInput.text
            fontFamily: popup.fontFamily
        }
        PasswordField {
            id: repeatPasswordInput

            objectName: "new_list_repeat_input"
            width: parent.width
            enabled: !popup.busy
            font.family: popup.fontFamily
            placeholderText: texts.t("settings.repeat_password")
            onAccepted: popup.submit()
        }
        BannerButton {
            objectName: "new_list_protect_button"
            width: parent.width
            fontFamily: popup.boldFontFamily
            primary: true
            enabled: !popup.busy
            text: texts.t("damaged.new_list_protect")
            onClicked: popup.submit()
        }
        BannerButton {
            objectName: "new_list_plain_button"
            width: parent.width
            fontFamily: popup.boldFontFamily
            enabled: !popup.busy
            text: texts.t("damaged.new_list_plain")
            onClicked: popup.controller.start_new_list()
        }
        BannerButton {
            objectName: "new_list_cancel_button"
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
            Accessible.name: texts.t("damaged.new_list_busy")
        }
        Text {
            objectName: "new_list_status"
            width: parent.width
            visible: text.length > 0
            text: popup.controller.new_list_status
            wrapMode: Text.Wrap
            font.family: popup.fontFamily
            font.pixelSize: 14
            color: colors.errorText
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
