// The export button's menu: the plain backup files, an encrypted backup, the files another app
// imports, and a sheet to print. Whatever writes secrets in plain text asks first.
import QtQuick
import QtQuick.Templates as T
import Vorlix

Item {
    id: root

    required property OTPApp app
    // Registered font families by name (a map, read loosely).
    readonly property var fonts: app.fonts
    readonly property BackupController backups: app.backups
    // What the confirmation's "Export" runs.
    property var pending: null

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: root.app
    }

    function open() {
        menu.open();
    }

    // A row's "More actions", below `button`.
    function openRowActions(row, button) {
        rowMenu.row = row;
        rowMenu.popup(button, 0, button.height);
    }

    // The question before a plain export; `action` runs on "Export".
    function confirmPlain(action) {
        root.pending = action;
        confirm.open();
    }

    anchors.fill: parent

    Connections {
        target: root.backups
        function onAccountQrReady(title) {
            phone.single = title;
            phone.index = 0;
            phone.count = 1;
            phone.leftOut = [];
            phone.open();
        }
        function onExportFinished(message, ok) {
            encrypted.close();
            root.app.main_screen.show_export_feedback(message);
        }
    }

    T.Menu {
        id: menu

        objectName: "export_menu"
        y: root.height
        x: root.width - width
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
        margins: 0
        overlap: 1

        contentItem: ListView {
            implicitHeight: contentHeight
            model: menu.contentModel
            interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height : false
            clip: true
            currentIndex: menu.currentIndex
        }

        background: Rectangle {
            implicitWidth: 260
            color: colors.surface
            radius: 6
            border.color: colors.popupBorder
        }
        ScanMenuItem {
            objectName: "export_plain_item"
            text: texts.t("export.plain")
            fontFamily: root.fonts["Roboto"]
            textColor: colors.text
            highlightColor: colors.surfaceTint
            clearColor: colors.transparent
            onChosen: root.confirmPlain(() => root.app.main_screen.export_accounts())
        }
        ScanMenuItem {
            objectName: "export_encrypted_item"
            text: texts.t("export.encrypted")
            fontFamily: root.fonts["Roboto"]
            textColor: colors.text
            highlightColor: colors.surfaceTint
            clearColor: colors.transparent
            onChosen: encrypted.open()
        }
        ScanMenuItem {
            objectName: "export_other_app_item"
            text: texts.t("export.other_app")
            fontFamily: root.fonts["Roboto"]
            textColor: colors.text
            highlightColor: colors.surfaceTint
            clearColor: colors.transparent
            onChosen: root.confirmPlain(() => root.backups.export_for_apps())
        }
        ScanMenuItem {
            objectName: "export_printable_item"
            text: texts.t("export.printable")
            fontFamily: root.fonts["Roboto"]
            textColor: colors.text
            highlightColor: colors.surfaceTint
            clearColor: colors.transparent
            onChosen: root.confirmPlain(() => root.backups.export_printable())
        }
        ScanMenuItem {
            objectName: "export_phone_item"
            text: texts.t("export.phone")
            fontFamily: root.fonts["Roboto"]
            textColor: colors.text
            highlightColor: colors.surfaceTint
            clearColor: colors.transparent
            onChosen: root.confirmPlain(() => {
                    root.backups.prepare_transfer();
                    phone.single = "";
                    phone.index = 0;
                    phone.count = root.backups.transfer_count();
                    phone.leftOut = root.backups.transfer_left_out();
                    phone.open();
                })
        }
    }

    T.Menu {
        id: rowMenu

        property int row: -1

        objectName: "row_actions_menu"
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
        margins: 0

        contentItem: ListView {
            implicitHeight: contentHeight
            model: rowMenu.contentModel
            interactive: false
            currentIndex: rowMenu.currentIndex
        }

        background: Rectangle {
            implicitWidth: 200
            color: colors.surface
            radius: 6
            border.color: colors.popupBorder
        }
        ScanMenuItem {
            objectName: "show_qr_item"
            text: texts.t("row.show_qr")
            fontFamily: root.fonts["Roboto"]
            textColor: colors.text
            highlightColor: colors.surfaceTint
            clearColor: colors.transparent
            onChosen: {
                const row = rowMenu.row;
                root.confirmPlain(() => root.app.main_screen.show_qr_of_row(row));
            }
        }
    }

    // The transfer codes, one batch of accounts each (or one account's link), hidden while the
    // window is not active.
    PlainDialog {
        id: phone

        // What the one code shown is of, for a row's "Show QR code"; empty for the transfer codes.
        property string single: ""
        property int index: 0
        property int count: 0
        property var leftOut: []
        readonly property bool shown: Qt.application.state === Qt.ApplicationActive // qmllint disable type

        objectName: "export_phone_popup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: parent ? Math.min(420, parent.width - 32) : 420
        padding: 16
        modal: true
        title: single.length > 0 ? single : texts.t("export.phone")
        onClosed: {
            root.backups.clear_transfer();
            single = "";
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
            text: phone.title
            wrapMode: Text.Wrap
            font.family: root.fonts["Roboto-Bold"]
            font.pixelSize: 16
            color: colors.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Column {
            width: parent.width
            spacing: 10

            Text {
                objectName: "export_phone_left_out"
                width: parent.width
                visible: phone.leftOut.length > 0
                text: texts.t("export.phone_left_out").arg(phone.leftOut.join(", "))
                wrapMode: Text.Wrap
                font.family: root.fonts["Roboto"]
                font.pixelSize: 14
                color: colors.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "export_phone_none"
                width: parent.width
                visible: phone.count === 0
                text: texts.t("export.phone_none")
                wrapMode: Text.Wrap
                font.family: root.fonts["Roboto"]
                font.pixelSize: 14
                color: colors.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Image {
                objectName: "export_phone_code"
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, 300)
                height: width
                visible: phone.count > 0 && phone.shown && phone.opened
                cache: false
                smooth: false
                fillMode: Image.PreserveAspectFit
                sourceSize.width: 600
                // The code is made again for each showing: it is never kept in the cache.
                source: visible ? "image://vorlix-transfer/" + phone.index + "?" + Date.now() : ""
                Accessible.role: Accessible.Graphic
                Accessible.name: phone.single.length > 0 ? texts.t("row.qr_code") : texts.t("export.phone_code")
            }
            Text {
                objectName: "export_phone_hidden"
                width: parent.width
                visible: phone.count > 0 && !phone.shown
                text: texts.t("export.phone_hidden")
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.family: root.fonts["Roboto"]
                font.pixelSize: 14
                color: colors.mutedText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "export_phone_position"
                width: parent.width
                visible: phone.count > 1
                text: texts.t("export.phone_position").arg(phone.index + 1).arg(phone.count)
                horizontalAlignment: Text.AlignHCenter
                font.family: root.fonts["Roboto-Bold"]
                font.pixelSize: 14
                color: colors.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                visible: phone.count > 1

                BannerButton {
                    objectName: "export_phone_previous"
                    width: 140
                    fontFamily: root.fonts["Roboto-Bold"]
                    enabled: phone.index > 0
                    text: texts.t("export.phone_previous")
                    onClicked: phone.index -= 1
                }
                BannerButton {
                    objectName: "export_phone_next"
                    width: 140
                    fontFamily: root.fonts["Roboto-Bold"]
                    primary: true
                    enabled: phone.index + 1 < phone.count
                    text: texts.t("export.phone_next")
                    onClicked: phone.index += 1
                }
            }
            BannerButton {
                objectName: "export_phone_close"
                width: parent.width
                fontFamily: root.fonts["Roboto-Bold"]
                text: texts.t("export.phone_close")
                onClicked: phone.close()
            }
        }
    }

    PlainDialog {
        id: confirm

        objectName: "export_confirm_popup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: parent ? Math.min(380, parent.width - 32) : 380
        padding: 16
        modal: true
        title: texts.t("export.confirm_title")

        background: Rectangle {
            radius: 12
            color: colors.surface
            border.color: colors.popupBorder
        }
        header: Text {
            topPadding: 16
            leftPadding: 16
            rightPadding: 16
            text: confirm.title
            wrapMode: Text.Wrap
            font.family: root.fonts["Roboto-Bold"]
            font.pixelSize: 16
            color: colors.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Column {
            width: parent.width
            spacing: 10

            Text {
                objectName: "export_confirm_message"
                width: parent.width
                text: texts.t("export.confirm_plain") + (root.backups.accounts_protected() ? " " + texts.t("export.confirm_protected") : "")
                wrapMode: Text.Wrap
                font.family: root.fonts["Roboto"]
                font.pixelSize: 14
                color: colors.text
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            BannerButton {
                objectName: "export_confirm_button"
                width: parent.width
                fontFamily: root.fonts["Roboto-Bold"]
                primary: true
                text: texts.t("export.confirm")
                onClicked: {
                    const action = root.pending;
                    root.pending = null;
                    confirm.close();
                    if (action)
                        action();
                }
            }
            BannerButton {
                objectName: "export_cancel_button"
                width: parent.width
                fontFamily: root.fonts["Roboto-Bold"]
                text: texts.t("export.cancel")
                onClicked: {
                    root.pending = null;
                    confirm.close();
                }
            }
        }
    }

    WeakPasswordPopup {
        id: weakPopup

        app: root.app
        fontFamily: root.fonts["Roboto"]
        boldFontFamily: root.fonts["Roboto-Bold"]
        onDeclined: encryptedPassword.forceActiveFocus()
    }

    PlainDialog {
        id: encrypted

        objectName: "export_encrypted_popup"
        parent: T.Overlay.overlay
        anchors.centerIn: parent
        width: parent ? Math.min(380, parent.width - 32) : 380
        padding: 16
        modal: true
        title: texts.t("export.encrypted")
        onOpened: encryptedPassword.forceActiveFocus()
        onClosed: {
            encryptedPassword.forget();
            encryptedRepeat.forget();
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
            text: encrypted.title
            wrapMode: Text.Wrap
            font.family: root.fonts["Roboto-Bold"]
            font.pixelSize: 16
            color: colors.text
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Column {
            width: parent.width
            spacing: 10

            Text {
                width: parent.width
                text: texts.t("export.encrypted_intro")
                wrapMode: Text.Wrap
                font.family: root.fonts["Roboto"]
                font.pixelSize: 14
                color: colors.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            PasswordField {
                id: encryptedPassword

                objectName: "export_password_input"
                width: parent.width
                font.family: root.fonts["Roboto"]
                placeholderText: texts.t("backup.password")
                onAccepted: encryptedRepeat.forceActiveFocus()
            }
            StrengthMeter {
                objectName: "export_strength_meter"
                width: parent.width
                app: root.app
                password: encryptedPassword.text
                fontFamily: root.fonts["Roboto"]
            }
            PasswordField {
                id: encryptedRepeat

                objectName: "export_repeat_input"
                width: parent.width
                font.family: root.fonts["Roboto"]
                placeholderText: texts.t("backup.repeat_password")
                onAccepted: exportEncrypted.clicked()
            }
            BannerButton {
                id: exportEncrypted

                objectName: "export_encrypted_button"
                width: parent.width
                fontFamily: root.fonts["Roboto-Bold"]
                primary: true
                text: texts.t("export.confirm")
                onClicked: {
                    Qt.inputMethod.commit(); // qmllint disable type
                    const write = () => {
                        root.backups.export_encrypted(encryptedPassword.text, encryptedRepeat.text);
                        encryptedPassword.forget();
                        encryptedRepeat.forget();
                    };
                    if (encryptedPassword.text.length > 0 && encryptedPassword.text === encryptedRepeat.text)
                        weakPopup.confirm(encryptedPassword.text, write);
                    else
                        write();
                }
            }
            BannerButton {
                objectName: "export_encrypted_cancel"
                width: parent.width
                fontFamily: root.fonts["Roboto-Bold"]
                text: texts.t("export.cancel")
                onClicked: encrypted.close()
            }
        }
    }
}
