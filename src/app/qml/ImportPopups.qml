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
    // A popup made while the preview shows, so that the report after the import button does
    // not wait for one to be built.
    property var spare: null

    Texts {
        id: texts

        app: root.app
    }

    function ensureComponent() {
        // The popup's type is loaded on the first need, not with the window.
        if (!root.popupComponent)
            root.popupComponent = Qt.createComponent("ImportMessagePopup.qml");
    }

    function prepare() {
        if (root.spare)
            return;
        root.ensureComponent();
        root.spare = root.popupComponent.incubateObject(T.Overlay.overlay, {
                "fontFamily": root.fonts["Roboto"],
                "okText": texts.t("import.ok")
            }, Qt.Asynchronous);
    }

    function show(name, title, message) {
        let popup = null;
        if (root.spare && root.spare.status === Component.Ready) {
            popup = root.spare.object;
            root.spare = null;
            popup.objectName = name;
            popup.title = title;
            popup.message = message;
            popup.okText = texts.t("import.ok"); // the language may have changed since
        } else {
            root.ensureComponent();
            popup = root.popupComponent.createObject(T.Overlay.overlay, {
                    "objectName": name,
                    "title": title,
                    "message": message,
                    "fontFamily": root.fonts["Roboto"],
                    "okText": texts.t("import.ok")
                });
        }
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
        function onBackupChanged() {
            if (root.app.import_screen.backup_waiting.length > 0 && !backupPopup.active)
                backupPopup.active = true;
            if (backupPopup.item && root.app.import_screen.backup_waiting.length > 0)
                backupPopup.item.open(); // qmllint disable type
        }
        function onHas_previewChanged() {
            if (root.app.import_screen.has_preview)
                root.prepare();
        }
    }

    // The password of an encrypted backup, built when the first one comes.
    Loader {
        id: backupPopup

        active: false
        onLoaded: item.open() // qmllint disable type
        // Named by its file: its type is loaded only when a backup asks for its password.
        Component.onCompleted: setSource("BackupPasswordPopup.qml", {
                "app": root.app,
                "fontFamily": root.fonts["Roboto"],
                "boldFontFamily": root.fonts["Roboto-Bold"]
            })
    }
}
