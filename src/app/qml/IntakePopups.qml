// Refusals of the desktop intake (no code in an image, not an authenticator link, a failed
// screen capture, …): each request opens a popup of its own.
import QtQuick
import Vorlix

Item {
    id: root

    required property OTPApp app

    Connections {
        function onFailurePopupRequested(sentence, detail) {
            const popup = popupComponent.createObject(root, {
                    "app": root.app,
                    "sentence": sentence,
                    "detail": detail
                }) as IntakePopup;
            if (popup)
                popup.open();
            else
                console.error("DESKTOP: Error showing popup: " + popupComponent.errorString());
        }

        target: root.app.intake
    }

    Component {
        id: popupComponent

        IntakePopup {
        }
    }
}
