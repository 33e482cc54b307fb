// The lock screen: the only thing shown while the accounts are locked; a password field and
// the Unlock button, with what went wrong below them.
import QtQuick
import QtQuick.Controls.Basic
import Vorlix

Rectangle {
    id: root

    required property OTPApp app
    readonly property LockController lock: app.lock

    readonly property color primary: "#29A670"
    readonly property color primaryDark: "#1F8A5B"
    readonly property color textColor: "#333333"
    readonly property color mutedColor: "#6B7570"
    readonly property color errorColor: "#C62828"
    readonly property color lineColor: "#C9D1CD"
    readonly property var fonts: app.fonts

    function tr(key, fallback) {
        void root.app.language_revision; // re-evaluated when the language changes
        const value = root.app._(key);
        return value === key ? fallback : value;
    }

    function submit() {
        if (root.lock.busy || passwordInput.text.length === 0)
            return;
        Qt.inputMethod.commit();
        root.lock.unlock(passwordInput.text);
        // The typed text is not kept on the screen while the key is derived.
        passwordInput.clear();
    }

    color: "#F4F6F5"
    visible: lock.locked

    onVisibleChanged: {
        passwordInput.clear();
        if (visible && !root.app.is_android)
            passwordInput.forceActiveFocus();
    }
    Component.onCompleted: {
        if (visible && !root.app.is_android)
            passwordInput.forceActiveFocus();
    }

    // Nothing below the lock screen can be reached by a touch or a click.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        onWheel: wheel => wheel.accepted = true
    }

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 340)
        spacing: 14

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "\uF33E"
            font.family: root.fonts.Icons
            font.pixelSize: 56
            color: root.primary
            Accessible.ignored: true
        }
        Text {
            objectName: "lock_title"
            width: parent.width
            text: root.tr("lock.title", "Accounts locked")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: root.fonts["Roboto-Bold"]
            font.pixelSize: 20
            color: root.textColor
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "lock_notice"
            width: parent.width
            visible: text.length > 0
            text: root.lock.notice_text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: root.fonts.Roboto
            font.pixelSize: 14
            color: root.mutedColor
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        TextField {
            id: passwordInput

            objectName: "password_input"
            width: parent.width
            height: 44
            echoMode: TextInput.Password
            enabled: !root.lock.busy
            placeholderText: root.tr("lock.password_hint", "Your password")
            font.family: root.fonts.Roboto
            font.pixelSize: 16
            color: root.textColor
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
            Accessible.name: root.tr("lock.password", "Password")
            Accessible.description: placeholderText
            onAccepted: root.submit()
            background: Rectangle {
                radius: 8
                color: "white"
                border.color: passwordInput.activeFocus ? root.primary : root.lineColor
                border.width: passwordInput.activeFocus ? 2 : 1
            }
        }

        Button {
            id: unlockButton

            objectName: "unlock_button"
            width: parent.width
            height: 44
            enabled: !root.lock.busy
            text: root.tr("lock.unlock", "Unlock")
            Accessible.name: text
            Accessible.onPressAction: unlockButton.clicked()
            onClicked: root.submit()
            background: Rectangle {
                radius: height / 2
                color: !unlockButton.enabled ? "#B9CFC5" : unlockButton.down ? root.primaryDark : root.primary
            }
            contentItem: Text {
                text: unlockButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: root.fonts["Roboto-Bold"]
                font.pixelSize: 15
                color: "white"
                Accessible.ignored: true
            }
        }

        BusyIndicator {
            objectName: "unlock_busy"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 32
            running: root.lock.busy
            visible: running
            Accessible.name: root.tr("lock.busy", "Unlocking")
        }

        Text {
            objectName: "lock_error"
            width: parent.width
            visible: text.length > 0
            text: root.lock.error_text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: root.fonts["Roboto-Bold"]
            font.pixelSize: 15
            color: root.errorColor
            // Read out as soon as it appears.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
