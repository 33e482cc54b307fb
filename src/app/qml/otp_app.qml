// The window and its screen manager: the main screen, the account editor and the import preview,
// sliding sideways.
import QtQuick
import QtQuick.Templates as T
import Vorlix

// The control templates, not a style's controls: the window draws everything it shows itself, and
// no style is loaded before the first frame.
T.ApplicationWindow {
    id: window

    required property OTPApp app
    // Screen switches slide; tests switch without the animation.
    property bool animated: true

    title: texts.t("app.title")
    visible: false
    color: colors.windowBackground
    // Only the toolkit's own file chooser (where the desktop offers none) draws with the window's
    // palette: in the dark look it takes the dark colours; in the light look the style's own, as
    // ever (undefined puts a colour back).
    palette.window: colors.dark ? colors.surface : undefined
    palette.windowText: colors.dark ? colors.text : undefined
    palette.base: colors.dark ? colors.windowBackground : undefined
    palette.alternateBase: colors.dark ? colors.alternateRow : undefined
    palette.text: colors.dark ? colors.text : undefined
    palette.button: colors.dark ? colors.stepper : undefined
    palette.buttonText: colors.dark ? colors.text : undefined
    palette.highlight: colors.dark ? colors.primary : undefined
    palette.highlightedText: colors.dark ? colors.textOnPrimary : undefined
    palette.placeholderText: colors.dark ? colors.placeholderText : undefined
    palette.mid: colors.dark ? colors.inputBorder : undefined
    palette.light: colors.dark ? colors.stepperPressed : undefined
    palette.midlight: colors.dark ? colors.cardBorder : undefined
    palette.dark: colors.dark ? colors.rowLine : undefined

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: window.app
    }

    Item {
        id: content

        // Slides animate only during a screen switch, not when the window takes or changes its size.
        property bool sliding: false

        anchors.fill: parent
        focus: true
        // While locked nothing of the accounts is shown, to the eye or to a screen reader.
        visible: !window.app.lock.locked
        // The on-screen keyboard shifts the content so the focused input stays above it.
        y: {
            const kb = Qt.inputMethod.keyboardRectangle;
            const item = window.activeFocusItem;
            if (!Qt.inputMethod.visible || kb.height <= 0 || !item)
                return 0;
            const bottom = item.mapToItem(null, 0, item.height).y - y;
            const limit = window.height - kb.height / Screen.devicePixelRatio;
            return bottom > limit ? limit - bottom : 0;
        }
        Behavior on y {
            NumberAnimation {
                duration: 200
                easing.type: Easing.InOutExpo
            }
        }

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back)
                event.accepted = window.app.dispatch_key(27);
            else if (window.app.sm.current === "main")
                event.accepted = mainView.typeToSearch(event);
        }

        MainScreenView {
            id: mainView

            width: content.width
            height: content.height
            app: window.app
            controller: window.app.main_screen
            focusHome: content
            onEditorAhead: addView.active = true
            x: window.app.sm.current === "main" ? 0 : (window.app.sm.transition_direction === "left" ? -content.width : content.width)
            visible: x > -content.width && x < content.width
            Behavior on x {
                enabled: content.sliding && window.animated
                NumberAnimation {
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }
        }

        // The editor is built when it is first shown, or a moment earlier, once the pointer or the
        // keyboard is on a control that opens it: a window that never edits never holds it.
        Loader {
            id: addView

            width: content.width
            height: content.height
            // Kept once built.
            active: false
            // Named by its file, not by its type, so that even its type is loaded only when the
            // editor is first built.
            Component.onCompleted: setSource("AddAccountView.qml", {
                    "app": window.app,
                    "controller": window.app.add_screen,
                    "focusHome": content
                })
            x: window.app.sm.current === "add_account" ? 0 : (window.app.sm.transition_direction === "left" ? content.width : -content.width)
            visible: x > -content.width && x < content.width
            Behavior on x {
                enabled: content.sliding && window.animated
                NumberAnimation {
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }
        }

        // The import preview, built when first shown and kept from then on.
        Loader {
            id: importView

            property bool used: false

            width: content.width
            height: content.height
            active: used
            Component.onCompleted: setSource("ImportPreviewView.qml", {
                    "app": window.app,
                    "controller": window.app.import_screen,
                    "focusHome": content
                })
            x: window.app.sm.current === "import_preview" ? 0 : (window.app.sm.transition_direction === "left" ? content.width : -content.width)
            visible: x > -content.width && x < content.width
            Behavior on x {
                enabled: content.sliding && window.animated
                NumberAnimation {
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }
        }

        // The settings screen, built only while shown.
        Loader {
            id: settingsView

            width: content.width
            height: content.height
            // Built only while shown (or sliding out), so nothing typed there outlives the screen;
            // never while the window takes its size, when its place is briefly in view.
            active: window.app.sm.current === "settings" || (visible && content.sliding)
            Component.onCompleted: setSource("SettingsView.qml", {
                    "app": window.app,
                    "controller": window.app.settings_screen,
                    "focusHome": content
                })
            x: window.app.sm.current === "settings" ? 0 : (window.app.sm.transition_direction === "left" ? content.width : -content.width)
            visible: x > -content.width && x < content.width
            Behavior on x {
                enabled: content.sliding && window.animated
                NumberAnimation {
                    duration: 220
                    easing.type: Easing.OutCubic
                }
            }
        }

        Connections {
            target: window.app.sm
            function onCurrentChanged() {
                if (window.app.sm.current === "import_preview")
                    importView.used = true;
                else if (window.app.sm.current === "add_account")
                    addView.active = true;
                content.sliding = true;
                slideEnd.restart();
            }
        }
        Timer {
            id: slideEnd
            interval: 260
            onTriggered: content.sliding = false
        }

        IntakeDropArea {
            anchors.fill: parent
            intake: window.app.intake
        }

        IntentErrorPopups {
            app: window.app
        }

        IntakePopups {
            app: window.app
        }

        ImportPopups {
            app: window.app
        }

        // Last, so that it is the first to see a drag; what it does not take goes below.
        ImportDropArea {
            anchors.fill: parent
            app: window.app
        }
    }

    // Built the first time the accounts are locked (at start only for a protected file), and
    // kept from then on.
    Loader {
        id: lockScreen

        function buildWhenLocked() {
            if (!window.app.lock.locked || lockScreen.active)
                return;
            lockScreen.setSource("LockScreen.qml", {
                    "app": window.app
                });
            lockScreen.active = true;
        }

        objectName: "lock_screen"
        anchors.fill: parent
        active: false
        visible: window.app.lock.locked
        Component.onCompleted: buildWhenLocked()

        Connections {
            target: window.app.lock
            function onLockedChanged() {
                lockScreen.buildWhenLocked();
            }
        }
    }

    // The tray icon, built once the desktop said (after the first frame) that it has a tray;
    // named by its file so that its module is loaded only then, and nowhere else.
    Loader {
        id: trayIcon

        objectName: "tray_icon_loader"
        active: false

        Connections {
            target: window.app.tray
            function onDesktop_has_trayChanged() {
                if (!window.app.tray.desktop_has_tray || trayIcon.active)
                    return;
                trayIcon.setSource("TrayIcon.qml", {
                        "app": window.app
                    });
                trayIcon.active = true;
            }
        }
    }

    // With the tray shown and the setting on, closing the window only hides it.
    onClosing: close => {
        if (window.app.tray.hides_on_close()) {
            close.accepted = false;
            window.hide();
        }
    }

    Shortcut {
        sequence: "Ctrl+L"
        enabled: window.app.lock.is_protected && !window.app.lock.locked
        onActivated: window.app.lock.lock()
    }
}
