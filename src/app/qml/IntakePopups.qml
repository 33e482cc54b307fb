// Refusals of the desktop intake (no code in an image, not an authenticator link, a failed
// screen capture, …): each request opens a popup of its own.
import QtQuick
import Vorlix

Item {
    id: root

    required property OTPApp app
    property Component popupComponent: null

    Connections {
        function onFailurePopupRequested(sentence, detail) {
            // The popup's type is loaded on the first request, not with the window.
            if (!root.popupComponent)
                root.popupComponent = Qt.createComponent("IntakePopup.qml");
            const popup = root.popupComponent.createObject(root, {
                    "app": root.app,
                    "sentence": sentence,
                    "detail": detail
                });
            if (popup) {
                popup.open(); // qmllint disable type
            } else {
                console.error("DESKTOP: Error showing popup: " + root.popupComponent.errorString());
            }
        }

        target: root.app.intake
    }
}
