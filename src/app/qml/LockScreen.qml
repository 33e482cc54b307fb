// The lock screen: the only thing shown while the accounts are locked; a password field and
// the Unlock button, with what went wrong below them.
import QtQuick
import Vorlix

Rectangle {
    id: root

    required property OTPApp app
    readonly property LockController lock: app.lock

    readonly property var fonts: app.fonts

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: root.app
    }

    function submit() {
        if (root.lock.busy || passwordInput.text.length === 0)
            return;
        Qt.inputMethod.commit(); // qmllint disable type
        // The lock overwrites the typed text (the field's own copy too) and takes a locked copy;
        // the field keeps nothing of it while the key is derived, whatever comes of it.
        root.lock.unlock(passwordInput.text);
        passwordInput.forget();
    }

    color: colors.windowBackground
    visible: lock.locked

    onVisibleChanged: {
        passwordInput.forget();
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
            color: colors.primary
            Accessible.ignored: true
        }
        Text {
            objectName: "lock_title"
            width: parent.width
            text: texts.t("lock.title")
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: root.fonts["Roboto-Bold"]
            font.pixelSize: 20
            color: colors.text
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
            color: colors.mutedText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        PlainTextField {
            id: passwordInput

            objectName: "password_input"
            width: parent.width
            height: 44
            echoMode: TextInput.Password
            enabled: !root.lock.busy
            placeholderText: texts.t("lock.password")
            font.family: root.fonts.Roboto
            font.pixelSize: 16
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
            // Screen readers get no name of a password field from this Qt, only its description,
            // which the field sets to its placeholder once they connect: the placeholder is
            // therefore the field's name itself.
            Accessible.name: texts.t("lock.password")
            Accessible.description: placeholderText
            onAccepted: root.submit()
        }

        PlainButton {
            id: unlockButton

            objectName: "unlock_button"
            width: parent.width
            height: 44
            enabled: !root.lock.busy
            text: texts.t("lock.unlock")
            onClicked: root.submit()
            background: Rectangle {
                radius: height / 2
                color: !unlockButton.enabled ? colors.disabledPrimary : unlockButton.down ? colors.primaryDark : colors.primary
            }
            contentItem: Text {
                text: unlockButton.text
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.family: root.fonts["Roboto-Bold"]
                font.pixelSize: 15
                color: colors.textOnPrimary
                Accessible.ignored: true
            }
        }

        BusyDots {
            objectName: "unlock_busy"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 32
            height: 32
            running: root.lock.busy
            visible: running
            Accessible.name: texts.t("lock.busy")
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
            color: colors.errorText
            // Read out as soon as it appears.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
