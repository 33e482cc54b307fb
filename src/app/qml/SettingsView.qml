// The settings screen: the password of the accounts file (on, changed, off), the auto-lock
// minutes and how long a copied code stays on the clipboard.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vorlix

Item {
    id: root

    required property OTPApp app
    required property SettingsScreen controller
    // Where keyboard focus goes when the screen is left (the window's content).
    property Item focusHome: null

    readonly property color primary: "#29A670"
    readonly property color primaryDark: "#1F8A5B"
    readonly property color textColor: "#333333"
    readonly property color mutedColor: "#6B7570"
    readonly property color lineColor: "#C9D1CD"
    readonly property color errorColor: "#C62828"
    readonly property color cardColor: "white"
    readonly property var fonts: app.fonts
    readonly property bool isCurrent: app.sm.current === "settings"
    readonly property var passwordInputs: [currentInput, newInput, repeatInput]

    function tr(key, fallback) {
        void root.app.language_revision; // re-evaluated when the language changes
        const value = root.app._(key);
        return value === key ? fallback : value;
    }

    function clearPasswords() {
        for (const input of root.passwordInputs)
            input.clear();
    }

    onIsCurrentChanged: {
        if (!isCurrent && root.passwordInputs.some(input => input.activeFocus) && root.focusHome)
            root.focusHome.forceActiveFocus();
    }

    Connections {
        target: root.controller
        function onFieldsCleared() {
            root.clearPasswords();
        }
    }

    component PasswordField: TextField {
        id: field

        Layout.fillWidth: true
        implicitHeight: 44
        echoMode: TextInput.Password
        enabled: !root.controller.busy
        color: root.textColor
        font.family: root.fonts.Roboto
        font.pixelSize: 16
        inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
        background: Rectangle {
            radius: 6
            color: "white"
            border.width: field.activeFocus ? 2 : 1
            border.color: field.activeFocus ? root.primary : root.lineColor
        }
    }

    component ActionButton: Button {
        id: action

        property bool quiet: false

        Layout.fillWidth: true
        implicitHeight: 44
        enabled: !root.controller.busy
        Accessible.name: text
        Accessible.onPressAction: action.clicked()
        background: Rectangle {
            radius: height / 2
            color: action.quiet ? "transparent" : !action.enabled ? "#B9CFC5" : action.down ? root.primaryDark : root.primary
            border.width: action.quiet ? 1 : 0
            border.color: root.primary
        }
        contentItem: Text {
            text: action.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: root.fonts["Roboto-Bold"]
            font.pixelSize: 15
            color: action.quiet ? root.primaryDark : "white"
            Accessible.ignored: true
        }
    }

    component SectionTitle: Text {
        Layout.fillWidth: true
        font.family: root.fonts["Roboto-Bold"]
        font.pixelSize: 14
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 1
        color: root.mutedColor
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    component NumberSetting: RowLayout {
        id: setting

        required property string label
        required property string inputName
        required property int value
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
            color: root.textColor
            Accessible.ignored: true
        }
        SpinBox {
            objectName: setting.inputName
            from: 0
            to: setting.to
            value: setting.value
            editable: true
            Accessible.name: setting.label
            onValueModified: setting.changed(value)
        }
    }

    Rectangle {
        id: header

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: root.primary

        Button {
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
            Accessible.name: root.tr("settings.back", "Back")
            Accessible.onPressAction: backButton.clicked()
            onClicked: root.controller.go_back()
            background: Rectangle {
                radius: width / 2
                color: backButton.down ? Qt.rgba(1, 1, 1, 0.24) : "transparent"
            }
            contentItem: Text {
                text: backButton.text
                font: backButton.font
                color: "white"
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
            text: root.tr("settings.title", "Settings")
            elide: Text.ElideRight
            color: "white"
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
                text: root.tr("settings.password", "Password")
            }
            Text {
                objectName: "protection_state"
                Layout.fillWidth: true
                text: root.controller.is_protected ? root.tr("settings.protected", "The accounts file is protected by a password.") : root.tr("settings.unprotected", "The accounts file is not protected: anyone who can read your files can read your secrets.")
                wrapMode: Text.Wrap
                font.family: root.fonts.Roboto
                font.pixelSize: 14
                color: root.textColor
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            PasswordField {
                id: currentInput

                objectName: "current_password_input"
                visible: root.controller.is_protected
                placeholderText: root.tr("settings.current_password", "Current password")
                Accessible.name: placeholderText
            }
            PasswordField {
                id: newInput

                objectName: "new_password_input"
                placeholderText: root.tr("settings.new_password", "New password")
                Accessible.name: placeholderText
            }
            PasswordField {
                id: repeatInput

                objectName: "repeat_password_input"
                placeholderText: root.tr("settings.repeat_password", "Repeat the new password")
                Accessible.name: placeholderText
            }
            ActionButton {
                objectName: "protect_button"
                visible: !root.controller.is_protected
                text: root.tr("settings.protect", "Turn protection on")
                onClicked: root.controller.turn_protection_on(newInput.text, repeatInput.text)
            }
            ActionButton {
                objectName: "change_password_button"
                visible: root.controller.is_protected
                text: root.tr("settings.change", "Change password")
                onClicked: root.controller.change_password(currentInput.text, newInput.text, repeatInput.text)
            }
            ActionButton {
                objectName: "unprotect_button"
                visible: root.controller.is_protected
                quiet: true
                text: root.tr("settings.unprotect", "Turn protection off")
                onClicked: root.controller.turn_protection_off(currentInput.text)
            }
            BusyIndicator {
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
                color: root.controller.status_ok ? root.primaryDark : root.errorColor
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
                Accessible.description: "Status"
            }

            Item {
                implicitHeight: 8
            }
            SectionTitle {
                text: root.tr("settings.lock", "Lock")
            }
            NumberSetting {
                label: root.tr("settings.auto_lock", "Lock after this many minutes without input (0: never)")
                inputName: "auto_lock_input"
                value: root.app.settings.auto_lock_minutes
                onChanged: value => root.app.settings.auto_lock_minutes = value
            }
            SectionTitle {
                text: root.tr("settings.clipboard", "Clipboard")
            }
            NumberSetting {
                label: root.tr("settings.clipboard_clear", "Clear a copied code after this many seconds (0: never)")
                inputName: "clipboard_clear_input"
                value: root.app.settings.clipboard_clear_seconds
                to: 3600
                onChanged: value => root.app.settings.clipboard_clear_seconds = value
            }
        }
    }
}
