// The editor's question before it saves a secret the list already holds: the question names the
// popup; "Add anyway" saves, "Cancel" or Escape goes back to the form as typed.
import QtQuick
import QtQuick.Templates as T
import Vorlix

PlainPopup {
    id: popup

    required property OTPApp app
    required property AddAccountScreen controller
    property string question
    readonly property var fonts: app.fonts
    property bool answered: false

    objectName: "duplicate_popup"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(360, parent.width - 32) : 0
    modal: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 16
    onOpened: cancelButton.forceActiveFocus()
    // As it starts to close, not once closed: a save asked again meanwhile holds a record anew.
    onAboutToHide: {
        if (!popup.answered)
            popup.controller.keep_editing();
    }
    onClosed: popup.destroy()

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
        Accessible.name: popup.question

        Text {
            objectName: "duplicate_question"
            width: parent.width
            text: popup.question
            wrapMode: Text.Wrap
            color: colors.text
            font.family: popup.fonts["Roboto"]
            font.pixelSize: 15
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        BannerButton {
            objectName: "duplicate_add_button"
            width: parent.width
            fontFamily: popup.fonts["Roboto-Bold"]
            primary: true
            text: texts.t("duplicate.add")
            onClicked: {
                popup.answered = true;
                popup.close();
                popup.controller.add_anyway();
            }
        }
        BannerButton {
            id: cancelButton

            objectName: "duplicate_cancel_button"
            width: parent.width
            fontFamily: popup.fonts["Roboto-Bold"]
            text: texts.t("editor.cancel")
            onClicked: popup.close()
        }
    }
}
