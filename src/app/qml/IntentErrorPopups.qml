// Error popups of the link intake: each request opens its own modal popup.
import QtQuick
import Vorlix

Item {
    id: root

    required property OTPApp app
    // Registered font families by name (a map, read loosely).
    readonly property var fonts: app.fonts
    property Component popupComponent: null

    Texts {
        id: texts

        app: root.app
    }

    Connections {
        function onErrorPopupRequested(title, message) {
            // The popup's type is loaded on the first request, not with the window.
            if (!root.popupComponent)
                root.popupComponent = Qt.createComponent("IntentErrorPopup.qml");
            const popup = root.popupComponent.createObject(root, {
                    "title": title,
                    "message": message,
                    "fontFamily": root.fonts["Roboto"],
                    "titleDescription": texts.t("popup.title_description"),
                    "messageDescription": texts.t("popup.message_description"),
                    "acceptText": root.app.error_popup_accept_text
                });
            if (popup) {
                popup.open();
            } else {
                console.error("INTENTS: Error showing popup: " + root.popupComponent.errorString());
            }
        }

        target: root.app
    }
}
