// Shown in place of the empty list when the accounts file could not be read at start: what
// happened, and the ways out (the last good copy, the file's folder, a new list; protected by a
// password of its own when the damaged file was, or by an explicit choice without one).
import QtQuick
import Vorlix

Rectangle {
    id: banner

    required property OTPApp app
    required property MainScreen controller
    property string fontFamily
    property string boldFontFamily

    implicitHeight: content.implicitHeight
    radius: 12
    color: colors.warningSurface
    border.color: colors.warning

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: banner.app
    }

    Column {
        id: content

        anchors.left: parent.left
        anchors.right: parent.right
        padding: 16
        spacing: 10

        readonly property real innerWidth: width - leftPadding - rightPadding

        // Read first: a screen reader announces it as an alert with its text.
        Text {
            objectName: "load_error_message"
            width: content.innerWidth
            text: banner.controller.load_error_message
            wrapMode: Text.Wrap
            font.family: banner.fontFamily
            font.pixelSize: 14
            color: colors.text
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        BannerButton {
            objectName: "restore_backup_button"
            width: content.innerWidth
            fontFamily: banner.boldFontFamily
            primary: true
            visible: banner.controller.can_restore_backup
            text: texts.t("damaged.restore")
            onClicked: banner.controller.restore_last_good_copy()
        }
        BannerButton {
            objectName: "show_file_button"
            width: content.innerWidth
            fontFamily: banner.boldFontFamily
            text: texts.t("damaged.show_file")
            onClicked: banner.controller.show_accounts_file()
        }
        BannerButton {
            objectName: "new_list_button"
            width: content.innerWidth
            fontFamily: banner.boldFontFamily
            primary: !banner.controller.can_restore_backup
            text: texts.t("damaged.new_list")
            onClicked: {
                // A protected file's new list is protected too, unless the person says otherwise.
                if (banner.controller.damaged_file_protected)
                    passwordPopup.open();
                else
                    banner.controller.start_new_list();
            }
        }
    }

    NewListPasswordPopup {
        id: passwordPopup

        app: banner.app
        controller: banner.controller
        fontFamily: banner.fontFamily
        boldFontFamily: banner.boldFontFamily
    }
}
