// The question before a weak new password is taken: "Use it anyway" goes on with what the person
// asked for, "Choose another" (or Escape) goes back to the fields as typed.
import QtQuick
import QtQuick.Templates as T
import Vorlix

PlainPopup {
    id: popup

    required property OTPApp app
    property string fontFamily
    property string boldFontFamily
    // What the person asked for, done when they take the password anyway: { run: function }
    // (a function held in a property would be taken for a binding).
    property var pending: null

    signal declined

    // Asks, or goes on at once when `password` is not weak.
    function confirm(password: string, action) {
        if (PasswordStrength.level(password) !== PasswordStrength.Weak) {
            action();
            return;
        }
        popup.pending = {
            run: action
        };
        popup.open();
    }

    objectName: "weak_password_popup"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(360, parent.width - 32) : 0
    modal: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 16
    onOpened: anotherButton.forceActiveFocus()
    onClosed: {
        if (popup.pending)
            popup.declined();
        popup.pending = null;
    }

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: popup.app
    }

    background: Rectangle {
        color: colors.surface
        radius: 8
        border.color: colors.dialogBorder
    }

    Column {
        width: parent.width
        spacing: 10
        Accessible.role: Accessible.Dialog
        Accessible.name: question.text

        Text {
            id: question

            objectName: "weak_password_question"
            width: parent.width
            text: texts.t("strength.question")
            wrapMode: Text.Wrap
            color: colors.text
            font.family: popup.fontFamily
            font.pixelSize: 15
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        BannerButton {
            objectName: "weak_password_use_button"
            width: parent.width
            fontFamily: popup.boldFontFamily
            primary: true
            text: texts.t("strength.use_anyway")
            onClicked: {
                const pending = popup.pending;
                popup.pending = null;
                popup.close();
                if (pending)
                    pending.run();
            }
        }
        BannerButton {
            id: anotherButton

            objectName: "weak_password_another_button"
            width: parent.width
            fontFamily: popup.boldFontFamily
            text: texts.t("strength.choose_another")
            onClicked: popup.close()
        }
    }
}
