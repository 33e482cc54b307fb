// The import's popups: the report after an import and the refusal of an input, each request
// opening its own, closed by its button (the user must get to read the counts).
import QtQuick
import QtQuick.Templates as T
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

    function show(name, title, message) {
        // The popup's type is loaded on the first request, not with the window.
        if (!root.popupComponent)
            root.popupComponent = Qt.createComponent("ImportMessagePopup.qml");
        const popup = root.popupComponent.createObject(T.Overlay.overlay, {
                "objectName": name,
                "title": title,
                "message": message,
                "fontFamily": root.fonts["Roboto"],
                "okText": texts.t("import.ok")
            });
        if (popup)
            popup.open();
    }

    Connections {
        target: root.app.import_screen

        function onReportRequested(title, message) {
            root.show("import_report_popup", title, message);
        }
        function onErrorPopupRequested(title, message) {
            root.show("import_error_popup", title, message);
        }
    }
}
