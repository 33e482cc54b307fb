// The settings screen: the password of the accounts file (on, changed, off, kept in the desktop
// keyring) with the new password's strength, the backups, syncing with other devices, the
// auto-lock minutes, how long a copied code stays on the clipboard, the colour scheme, and About
// at the end.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Vorlix

Item {
    id: root

    required property OTPApp app
    required property SettingsScreen controller
    // Where keyboard focus goes when the screen is left (the window's content).
    property Item focusHome: null

    readonly property var fonts: app.fonts
    readonly property bool isCurrent: app.sm.current === "settings"
    readonly property var passwordInputs: [currentInput, newInput, repeatInput, backupPasswordInput, backupRepeatInput, syncPasswordInput, syncRepeatInput]
    readonly property BackupController backups: app.backups
    readonly property SyncController sync: app.sync

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: root.app
    }

    // Runs `action` (a password operation on the fields' texts) at once, or after the question
    // when the new password is weak. The question is not asked for an attempt the controller
    // refuses anyway (a field empty, the two new passwords differing).
    function askIfWeak(action, needsCurrent) {
        const complete = newInput.text.length > 0 && newInput.text === repeatInput.text && (!needsCurrent || currentInput.text.length > 0);
        if (complete && !root.controller.busy)
            weakPopup.confirm(newInput.text, action);
        else
            action();
    }

    function clearPasswords() {
        for (const input of root.passwordInputs)
            input.forget();
    }

    onIsCurrentChanged: {
        if (!isCurrent && root.passwordInputs.some(input => input.activeFocus) && root.focusHome)
            root.focusHome.forceActiveFocus();
    }

    WeakPasswordPopup {
        id: weakPopup

        app: root.app
        fontFamily: root.fonts.Roboto
        boldFontFamily: root.fonts["Roboto-Bold"]
        onDeclined: newInput.forceActiveFocus()
    }

    Connections {
        target: root.controller
        function onFieldsCleared() {
            root.clearPasswords();
        }
    }

    // The components below use this file's ids, which qmllint in Qt 6.4 reports as unqualified
    // access: that version cannot mark a component as bound to its file.
    // qmllint disable unqualified
    component SettingsPasswordField: PasswordField {
        Layout.fillWidth: true
        enabled: !root.controller.busy
        font.family: root.fonts.Roboto
    }

    component ActionButton: PlainButton {
        id: action

        property bool quiet: false

        Layout.fillWidth: true
        implicitHeight: 44
        enabled: !root.controller.busy
        background: Rectangle {
            radius: height / 2
            color: action.quiet ? colors.transparent : !action.enabled ? colors.disabledPrimary : action.down ? colors.primaryDark : colors.primary
            border.width: action.quiet ? 1 : 0
            border.color: colors.primary
        }
        contentItem: Text {
            text: action.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: root.fonts["Roboto-Bold"]
            font.pixelSize: 15
            color: action.quiet ? colors.primaryDark : colors.textOnPrimary
            Accessible.ignored: true
        }
    }

    component SectionTitle: Text {
        Layout.fillWidth: true
        font.family: root.fonts["Roboto-Bold"]
        font.pixelSize: 14
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 1
        color: colors.mutedText
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    // One fact of About: its label, and its value read with it.
    component AboutLine: Column {
        id: line

        required property string label
        required property string value

        Layout.fillWidth: true
        spacing: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: line.label
        Accessible.description: line.value

        Text {
            width: line.width
            text: line.label
            font.family: root.fonts["Roboto-Bold"]
            font.pixelSize: 14
            color: colors.text
            Accessible.ignored: true
        }
        Text {
            width: line.width
            text: line.value
            wrapMode: Text.WrapAnywhere
            font.family: root.fonts.Roboto
            font.pixelSize: 14
            color: colors.mutedText
            Accessible.ignored: true
        }
    }

    component NumberSetting: RowLayout {
        id: setting

        required property string label
        required property string inputName
        required property int value
        property int from: 0
        property int to: 1440

        signal changed(int value)

        Layout.fillWidth: true
        spacing: 10

        Text {
            Layout.fillWidth: true
            text: setting.label
            wrapMode: Text.Wrap
            font.family: root.fonts.Roboto
            font.pixelSize: 15
            color: colors.text
            Accessible.ignored: true
        }
        T.SpinBox {
            id: spin

            objectName: setting.inputName
            implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentItem.implicitWidth + 2 * padding + up.implicitIndicatorWidth + down.implicitIndicatorWidth)
            implicitHeight: Math.max(implicitContentHeight + topPadding + bottomPadding, implicitBackgroundHeight, up.implicitIndicatorHeight, down.implicitIndicatorHeight)
            padding: 6
            leftPadding: padding + (down.indicator ? down.indicator.width : 0)
            rightPadding: padding + (up.indicator ? up.indicator.width : 0)
            from: setting.from
            to: setting.to
            value: setting.value
            editable: true
            Accessible.name: setting.label
            onValueModified: setting.changed(value)

            validator: IntValidator {
                bottom: Math.min(spin.from, spin.to)
                top: Math.max(spin.from, spin.to)
            }

            contentItem: TextInput {
                z: 2
                text: spin.displayText
                font: spin.font
                color: colors.fieldText
                selectionColor: colors.primary
                selectedTextColor: colors.textOnPrimary
                horizontalAlignment: Qt.AlignHCenter
                verticalAlignment: Qt.AlignVCenter
                readOnly: !spin.editable
                validator: spin.validator
                inputMethodHints: Qt.ImhFormattedNumbersOnly

                // The focus frame around the number, between the two buttons.
                Rectangle {
                    x: -6 - (spin.down.indicator ? 1 : 0)
                    y: -6
                    width: spin.width - (spin.up.indicator ? spin.up.indicator.width - 1 : 0) - (spin.down.indicator ? spin.down.indicator.width - 1 : 0)
                    height: spin.height
                    visible: spin.activeFocus
                    color: colors.transparent
                    border.color: colors.primary
                    border.width: 2
                }
            }

            // Plus and minus drawn as bars: the same in every font and scene graph.
            up.indicator: Rectangle {
                x: spin.width - width
                height: spin.height
                implicitWidth: 40
                implicitHeight: 40
                color: spin.up.pressed ? colors.stepperPressed : colors.stepper

                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width / 3
                    height: 2
                    color: colors.stepperGlyph
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 2
                    height: parent.width / 3
                    color: colors.stepperGlyph
                }
            }
            down.indicator: Rectangle {
                x: 0
                height: spin.height
                implicitWidth: 40
                implicitHeight: 40
                color: spin.down.pressed ? colors.stepperPressed : colors.stepper

                Rectangle {
                    anchors.centerIn: parent
                    width: parent.width / 3
                    height: 2
                    color: colors.stepperGlyph
                }
            }
            background: Rectangle {
                implicitWidth: 140
                color: colors.surface
                border.color: colors.stepper
            }
        }
    }

    // One colour scheme to choose: a round mark and its name; the choices of a column exclude
    // each other.
    component ThemeChoice: T.RadioButton {
        id: choice

        required property string theme

        Layout.fillWidth: true
        implicitHeight: 40
        leftPadding: 8
        spacing: 12
        checked: Appearance.theme === choice.theme
        Accessible.name: choice.text
        Accessible.onPressAction: choice.clicked()
        onClicked: Appearance.theme = choice.theme

        background: Rectangle {
            radius: 6
            color: choice.down ? colors.pressed : choice.hovered ? colors.hover : colors.transparent
            border.width: choice.visualFocus ? 2 : 0
            border.color: colors.primary
        }
        indicator: Rectangle {
            x: choice.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            radius: 10
            color: colors.transparent
            border.width: 2
            border.color: choice.checked ? colors.primary : colors.checkBorder

            Rectangle {
                anchors.centerIn: parent
                width: 10
                height: 10
                radius: 5
                color: colors.primary
                visible: choice.checked
            }
        }
        contentItem: Text {
            leftPadding: choice.indicator.width + choice.spacing
            text: choice.text
            verticalAlignment: Text.AlignVCenter
            font.family: root.fonts.Roboto
            font.pixelSize: 15
            color: colors.text
            Accessible.ignored: true
        }
    }

    // qmllint enable unqualified
    Rectangle {
        id: header

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: colors.primary

        PlainButton {
            id: backButton

            objectName: "settings_back_button"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            text: "\uF04D"
            font.family: root.fonts.Icons
            font.pixelSize: 26
            Accessible.name: texts.t("settings.back")
            onClicked: root.controller.go_back()
            background: Rectangle {
                radius: width / 2
                color: backButton.down ? colors.pressOnPrimary : colors.transparent
            }
            contentItem: Text {
                text: backButton.text
                font: backButton.font
                color: colors.textOnPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
        }
        Text {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: texts.t("settings.title")
            elide: Text.ElideRight
            color: colors.textOnPrimary
            font.family: root.fonts["SourGummy-Bold"]
            font.pixelSize: 22
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Flickable {
        id: flick

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column

            x: 16
            y: 16
            width: flick.width - 32
            spacing: 10

            SectionTitle {
                text: texts.t("settings.password")
            }
            Text {
                objectName: "protection_state"
                Layout.fillWidth: true
                text: root.controller.is_protected ? texts.t("settings.protected") : texts.t("settings.unprotected")
                wrapMode: Text.Wrap
                font.family: root.fonts.Roboto
                font.pixelSize: 14
                color: colors.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SettingsPasswordField {
                id: currentInput

                objectName: "current_password_input"
                visible: root.controller.is_protected
                placeholderText: texts.t("settings.current_password")
            }
            SettingsPasswordField {
                id: newInput

                objectName: "new_password_input"
                placeholderText: texts.t("settings.new_password")
            }
            StrengthMeter {
                objectName: "settings_strength_meter"
                Layout.fillWidth: true
                app: root.app
                password: newInput.text
                fontFamily: root.fonts.Roboto
            }
            SettingsPasswordField {
                id: repeatInput

                objectName: "repeat_password_input"
                placeholderText: texts.t("settings.repeat_password")
            }
            ActionButton {
                objectName: "protect_button"
                visible: !root.controller.is_protected
                text: texts.t("settings.protect")
                onClicked: root.askIfWeak(() => root.controller.turn_protection_on(newInput.text, repeatInput.text), false)
            }
            ActionButton {
                objectName: "change_password_button"
                visible: root.controller.is_protected
                text: texts.t("settings.change")
                onClicked: root.askIfWeak(() => root.controller.change_password(currentInput.text, newInput.text, repeatInput.text), true)
            }
            ActionButton {
                objectName: "unprotect_button"
                visible: root.controller.is_protected
                quiet: true
                text: texts.t("settings.unprotect")
                onClicked: root.controller.turn_protection_off(currentInput.text)
            }
            T.CheckBox {
                id: keyringCheck

                objectName: "keyring_check"
                Layout.fillWidth: true
                visible: root.controller.is_protected
                enabled: !root.controller.busy
                checked: root.app.lock.remember_in_keyring
                text: texts.t("settings.keyring")
                padding: 6
                leftPadding: 0
                spacing: 10
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: Math.max(implicitContentHeight, implicitIndicatorHeight) + topPadding + bottomPadding
                Accessible.name: text
                onToggled: root.app.lock.set_remember_in_keyring(checked)

                // The switch follows the lock's answer (a keyring may refuse the key).
                Connections {
                    target: root.app.lock
                    function onRemember_in_keyringChanged() {
                        keyringCheck.checked = root.app.lock.remember_in_keyring;
                    }
                }

                indicator: Rectangle {
                    implicitWidth: 28
                    implicitHeight: 28
                    x: keyringCheck.leftPadding
                    y: keyringCheck.topPadding + (keyringCheck.availableHeight - height) / 2
                    color: !keyringCheck.enabled ? colors.checkDisabled : keyringCheck.down ? colors.checkPressed : colors.surface
                    border.width: keyringCheck.visualFocus ? 2 : 1
                    border.color: keyringCheck.visualFocus ? colors.primary : colors.checkBorder

                    Text {
                        anchors.centerIn: parent
                        visible: keyringCheck.checked
                        text: "\uF12C"
                        font.family: root.fonts.Icons
                        font.pixelSize: 22
                        color: colors.fieldText
                        Accessible.ignored: true
                    }
                }
                contentItem: Text {
                    leftPadding: keyringCheck.indicator.width + keyringCheck.spacing
                    text: keyringCheck.text
                    wrapMode: Text.Wrap
                    verticalAlignment: Text.AlignVCenter
                    font.family: root.fonts.Roboto
                    font.pixelSize: 15
                    color: colors.text
                    Accessible.ignored: true
                }
            }
            BusyDots {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 32
                implicitHeight: 32
                running: root.controller.busy
                visible: running
            }
            Text {
                objectName: "settings_status"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.controller.status_text
                wrapMode: Text.Wrap
                font.family: root.fonts.Roboto
                font.pixelSize: 14
                color: root.controller.status_ok ? colors.primaryDark : colors.errorText
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                Accessible.description: texts.t("settings.status")
            }

            Item {
                implicitHeight: 8
            }
            SectionTitle {
                text: texts.t("backup.title")
            }
            Text {
                objectName: "backup_state"
                Layout.fillWidth: true
                text: root.backups.is_on ? texts.t("backup.state_on").arg(root.backups.folder) : texts.t("backup.explain")
                wrapMode: Text.Wrap
                font.family: root.fonts.Roboto
                font.pixelSize: 14
                color: colors.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "backup_last"
                Layout.fillWidth: true
                visible: root.backups.is_on
                text: root.backups.last_backup.length > 0 ? texts.t("backup.last").arg(root.backups.last_backup) : texts.t("backup.none_yet")
                wrapMode: Text.Wrap
                font.family: root.fonts.Roboto
                font.pixelSize: 14
                color: colors.mutedText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                Layout.fillWidth: true
                visible: !root.backups.is_on
                spacing: 8

                PlainTextField {
                    id: backupFolderInput

                    objectName: "backup_folder_input"
                    Layout.fillWidth: true
                    enabled: !root.backups.busy
                    placeholderText: texts.t("backup.folder")
                    font.family: root.fonts.Roboto
                    Accessible.name: texts.t("backup.folder")
                }
                ActionButton {
                    objectName: "backup_choose_folder_button"
                    Layout.fillWidth: false
                    implicitWidth: Math.max(140, contentItem.implicitWidth + 32)
                    quiet: true
                    enabled: !root.backups.busy
                    text: texts.t("backup.choose_folder")
                    Accessible.name: text
                    onClicked: {
                        if (backupFolderDialog.status === Loader.Null)
                            backupFolderDialog.setSource("BackupFolderDialog.qml", {
                                app: root.app
                            });
                        backupFolderDialog.item.open(); // qmllint disable type
                    }

                    Loader {
                        id: backupFolderDialog

                        onLoaded: item.chosen.connect(url => backupFolderInput.text = decodeURIComponent(url.replace(/^file:\/\//, ""))) // qmllint disable type
                    }
                }
            }
            SettingsPasswordField {
                id: backupPasswordInput

                objectName: "backup_password_input"
                visible: !root.backups.is_on
                enabled: !root.backups.busy
                placeholderText: texts.t("backup.password")
            }
            StrengthMeter {
                objectName: "backup_strength_meter"
                Layout.fillWidth: true
                visible: !root.backups.is_on && level !== PasswordStrength.None
                app: root.app
                password: backupPasswordInput.text
                fontFamily: root.fonts.Roboto
            }
            SettingsPasswordField {
                id: backupRepeatInput

                objectName: "backup_repeat_input"
                visible: !root.backups.is_on
                enabled: !root.backups.busy
                placeholderText: texts.t("backup.repeat_password")
            }
            NumberSetting {
                id: backupKeep

                visible: !root.backups.is_on
                label: texts.t("backup.keep")
                inputName: "backup_keep_input"
                value: root.backups.keep
                from: 1
                to: 1000
                onChanged: value => backupKeep.chosen = value
                property int chosen: root.backups.keep
            }
            ActionButton {
                objectName: "backup_on_button"
                visible: !root.backups.is_on
                enabled: !root.backups.busy
                text: texts.t("backup.turn_on")
                onClicked: {
                    const turnOn = () => {
                        root.backups.set_up(backupFolderInput.text, backupPasswordInput.text, backupRepeatInput.text, backupKeep.chosen);
                        backupPasswordInput.forget();
                        backupRepeatInput.forget();
                    };
                    // Asked only for an attempt that could go through.
                    if (backupPasswordInput.text.length > 0 && backupPasswordInput.text === backupRepeatInput.text)
                        weakPopup.confirm(backupPasswordInput.text, turnOn);
                    else
                        turnOn();
                }
            }
            ActionButton {
                objectName: "backup_now_button"
                visible: root.backups.is_on
                enabled: !root.backups.busy
                text: texts.t("backup.now")
                onClicked: root.backups.back_up_now()
            }
            ActionButton {
                objectName: "backup_off_button"
                visible: root.backups.is_on
                enabled: !root.backups.busy
                quiet: true
                text: texts.t("backup.turn_off")
                onClicked: root.backups.turn_off()
            }
            BusyDots {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 32
                implicitHeight: 32
                running: root.backups.busy
                visible: running
            }
            Text {
                objectName: "backup_status"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.backups.status_text
                wrapMode: Text.Wrap
                font.family: root.fonts.Roboto
                font.pixelSize: 14
                color: root.backups.status_ok ? colors.primaryDark : colors.errorText
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                Accessible.description: texts.t("settings.status")
            }

            Item {
                implicitHeight: 8
            }
            SectionTitle {
                text: texts.t("sync.title")
            }
            Text {
                objectName: "sync_state"
                Layout.fillWidth: true
                text: root.sync.is_on ? texts.t("sync.state_on").arg(root.sync.folder) : texts.t("sync.explain")
                wrapMode: Text.Wrap
                font.family: root.fonts.Roboto
                font.pixelSize: 14
                color: colors.text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "sync_status_line"
                Layout.fillWidth: true
                visible: root.sync.is_on && text.length > 0
                text: root.sync.status_line
                wrapMode: Text.Wrap
                font.family: root.fonts.Roboto
                font.pixelSize: 14
                color: colors.mutedText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            RowLayout {
                Layout.fillWidth: true
                visible: !root.sync.is_on
                spacing: 8

                PlainTextField {
                    id: syncFolderInput

                    objectName: "sync_folder_input"
                    Layout.fillWidth: true
                    enabled: !root.sync.busy
                    placeholderText: texts.t("sync.folder")
                    font.family: root.fonts.Roboto
                    Accessible.name: texts.t("sync.folder")
                }
                ActionButton {
                    objectName: "sync_choose_folder_button"
                    Layout.fillWidth: false
                    implicitWidth: Math.max(140, contentItem.implicitWidth + 32)
                    quiet: true
                    enabled: !root.sync.busy
                    text: texts.t("sync.choose_folder")
                    Accessible.name: text
                    onClicked: {
                        if (syncFolderDialog.status === Loader.Null)
                            syncFolderDialog.setSource("BackupFolderDialog.qml", {
                                app: root.app,
                                title: texts.t("sync.choose_folder")
                            });
                        syncFolderDialog.item.open(); // qmllint disable type
                    }

                    Loader {
                        id: syncFolderDialog

                        onLoaded: item.chosen.connect(url => syncFolderInput.text = decodeURIComponent(url.replace(/^file:\/\//, ""))) // qmllint disable type
                    }
                }
            }
            SettingsPasswordField {
                id: syncPasswordInput

                objectName: "sync_password_input"
                visible: !root.sync.is_on || root.sync.needs_password
                enabled: !root.sync.busy
                placeholderText: texts.t("sync.password")
            }
            SettingsPasswordField {
                id: syncRepeatInput

                // A device joining a folder in use types the password once.
                readonly property bool wanted: !root.sync.is_on && root.sync.is_new_folder(syncFolderInput.text)

                objectName: "sync_repeat_input"
                visible: wanted
                enabled: !root.sync.busy
                placeholderText: texts.t("sync.repeat_password")
            }
            ActionButton {
                objectName: "sync_on_button"
                visible: !root.sync.is_on || root.sync.needs_password
                enabled: !root.sync.busy
                text: syncRepeatInput.wanted ? texts.t("sync.turn_on") : texts.t("sync.join")
                onClicked: {
                    root.sync.join(syncFolderInput.text, syncPasswordInput.text, syncRepeatInput.text);
                    syncPasswordInput.forget();
                    syncRepeatInput.forget();
                }
            }
            ActionButton {
                objectName: "sync_now_button"
                visible: root.sync.is_on
                enabled: !root.sync.busy
                text: texts.t("sync.now")
                onClicked: root.sync.sync_now()
            }
            ActionButton {
                objectName: "sync_off_button"
                visible: root.sync.is_on
                enabled: !root.sync.busy
                quiet: true
                text: texts.t("sync.turn_off")
                onClicked: root.sync.leave()
            }
            BusyDots {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 32
                implicitHeight: 32
                running: root.sync.busy
                visible: running
            }
            Text {
                objectName: "sync_status"
                Layout.fillWidth: true
                visible: text.length > 0
                text: root.sync.status_text
                wrapMode: Text.Wrap
                font.family: root.fonts.Roboto
                font.pixelSize: 14
                color: root.sync.status_ok ? colors.primaryDark : colors.errorText
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                Accessible.description: texts.t("settings.status")
            }
            Text {
                Layout.fillWidth: true
                visible: root.sync.is_on
                text: texts.t("sync.recently_deleted")
                font.family: root.fonts["Roboto-Bold"]
                font.pixelSize: 14
                color: colors.text
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.fillWidth: true
                visible: root.sync.is_on && root.sync.recently_deleted.length === 0
                text: texts.t("sync.none_deleted")
                wrapMode: Text.Wrap
                font.family: root.fonts.Roboto
                font.pixelSize: 14
                color: colors.mutedText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // (qmllint in Qt 6.4 reports this file's ids as unqualified in the delegate.)
            // qmllint disable unqualified
            Repeater {
                model: root.sync.is_on ? root.sync.recently_deleted : []

                delegate: RowLayout {
                    id: deletedLine

                    required property var modelData

                    Layout.fillWidth: true
                    spacing: 8

                    Text {
                        Layout.fillWidth: true
                        text: texts.t("sync.deleted_line").arg(deletedLine.modelData.title).arg(deletedLine.modelData.when)
                        wrapMode: Text.Wrap
                        font.family: root.fonts.Roboto
                        font.pixelSize: 14
                        color: colors.text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    ActionButton {
                        objectName: "sync_restore_button"
                        Layout.fillWidth: false
                        implicitWidth: Math.max(110, contentItem.implicitWidth + 32)
                        quiet: true
                        enabled: true
                        text: texts.t("sync.restore")
                        Accessible.name: text
                        Accessible.description: deletedLine.modelData.title
                        onClicked: root.sync.restore(deletedLine.modelData.id)
                    }
                }
            }
            // qmllint enable unqualified

            Item {
                implicitHeight: 8
            }
            SectionTitle {
                text: texts.t("settings.lock")
            }
            NumberSetting {
                label: texts.t("settings.auto_lock")
                inputName: "auto_lock_input"
                value: root.app.settings.auto_lock_minutes
                onChanged: value => root.app.settings.auto_lock_minutes = value
            }
            SectionTitle {
                text: texts.t("settings.clipboard")
            }
            NumberSetting {
                label: texts.t("settings.clipboard_clear")
                inputName: "clipboard_clear_input"
                value: root.app.settings.clipboard_clear_seconds
                to: 3600
                onChanged: value => root.app.settings.clipboard_clear_seconds = value
            }
            SectionTitle {
                text: texts.t("settings.groups")
            }
            GroupsSettings {
                Layout.fillWidth: true
                app: root.app
            }
            SectionTitle {
                text: texts.t("settings.appearance")
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2

                ThemeChoice {
                    objectName: "theme_system"
                    theme: "system"
                    text: texts.t("settings.theme_system")
                }
                ThemeChoice {
                    objectName: "theme_light"
                    theme: "light"
                    text: texts.t("settings.theme_light")
                }
                ThemeChoice {
                    objectName: "theme_dark"
                    theme: "dark"
                    text: texts.t("settings.theme_dark")
                }
            }
            SectionTitle {
                text: texts.t("settings.tray")
            }
            T.CheckBox {
                id: keepInTray

                objectName: "keep_in_tray_check"
                Layout.fillWidth: true
                implicitHeight: Math.max(implicitContentHeight, implicitIndicatorHeight) + topPadding + bottomPadding
                padding: 6
                spacing: 10
                text: texts.t("settings.keep_in_tray")
                checked: root.app.settings.keep_in_tray
                Accessible.name: text
                onToggled: root.app.settings.keep_in_tray = checked

                // The import preview's box: the icon font's tick in a square.
                indicator: Rectangle {
                    implicitWidth: 28
                    implicitHeight: 28
                    x: keepInTray.leftPadding
                    y: keepInTray.topPadding + (keepInTray.availableHeight - height) / 2
                    color: keepInTray.down ? colors.checkPressed : colors.surface
                    border.width: keepInTray.visualFocus ? 2 : 1
                    border.color: keepInTray.visualFocus ? colors.primary : colors.checkBorder

                    Text {
                        anchors.centerIn: parent
                        visible: keepInTray.checked
                        text: "\uF12C"
                        font.family: root.fonts.Icons
                        font.pixelSize: 22
                        color: colors.fieldText
                        Accessible.ignored: true
                    }
                }
                contentItem: Text {
                    leftPadding: keepInTray.indicator.width + keepInTray.spacing
                    text: keepInTray.text
                    wrapMode: Text.Wrap
                    verticalAlignment: Text.AlignVCenter
                    font.family: root.fonts.Roboto
                    font.pixelSize: 15
                    color: colors.text
                    Accessible.ignored: true
                }
            }

            Item {
                implicitHeight: 8
            }
            SectionTitle {
                text: texts.t("settings.about")
            }
            AboutLine {
                objectName: "about_version"
                label: texts.t("settings.version")
                value: root.controller.version
            }
            AboutLine {
                objectName: "about_license"
                label: texts.t("settings.license")
                value: root.controller.license
            }
            AboutLine {
                objectName: "about_libraries"
                label: texts.t("settings.libraries")
                value: root.controller.libraries
            }
            AboutLine {
                objectName: "about_data_folder"
                label: texts.t("settings.data_folder")
                value: root.controller.data_folder
            }
            ActionButton {
                objectName: "open_data_folder_button"
                quiet: true
                enabled: true
                text: texts.t("settings.open_folder")
                onClicked: root.controller.open_data_folder()
            }
        }
    }
}
