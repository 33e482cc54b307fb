// The tray icon and its menu: one entry per account whose code it copies, then the window, the
// lock and quitting. Loaded once the window's first frame is up; where the desktop has no tray
// it shows nothing and says so through `available`.
import QtQuick
import Qt.labs.platform as Platform
import Vorlix

Platform.SystemTrayIcon {
    id: tray

    required property OTPApp app
    readonly property Texts texts: Texts {
        app: tray.app
    }
    // The accounts' entries, made anew whenever the labels change, and the Lock entry while there
    // is something to lock: inserted and removed rather than hidden, so that no desktop lists
    // them when they do not apply.
    property var accountEntries: []
    property var lockEntry: null

    function rebuildAccountEntries() {
        for (const entry of tray.accountEntries) {
            trayMenu.removeItem(entry);
            entry.destroy();
        }
        const labels = tray.app.tray.account_labels;
        const entries = [];
        for (let i = 0; i < labels.length; ++i) {
            const entry = accountEntry.createObject(trayMenu, {
                    "accountIndex": i,
                    "text": labels[i]
                });
            trayMenu.insertItem(i, entry);
            entries.push(entry);
        }
        tray.accountEntries = entries;
    }
    function updateLockEntry() {
        const wanted = tray.app.lock.is_protected;
        if (wanted && !tray.lockEntry) {
            tray.lockEntry = lockEntryComponent.createObject(trayMenu);
            // After the accounts, their separator and Show.
            trayMenu.insertItem(tray.accountEntries.length + 2, tray.lockEntry);
        } else if (!wanted && tray.lockEntry) {
            trayMenu.removeItem(tray.lockEntry);
            tray.lockEntry.destroy();
            tray.lockEntry = null;
        }
    }

    visible: true
    tooltip: tray.texts.t("app.title")
    icon.source: "qrc:/images/logoVORLIXr.png"
    Component.onCompleted: {
        tray.app.tray.available = tray.available;
        tray.rebuildAccountEntries();
        tray.updateLockEntry();
    }
    onActivated: reason => {
        if (reason === Platform.SystemTrayIcon.Trigger)
            tray.app.tray.show_window();
    }

    readonly property Connections changes: Connections {
        target: tray.app.tray
        function onAccount_labelsChanged() {
            tray.rebuildAccountEntries();
        }
    }
    readonly property Connections protection: Connections {
        target: tray.app.lock
        function onIs_protectedChanged() {
            tray.updateLockEntry();
        }
    }
    // The entries made at run time reach the icon by its id: Qt 6.4's qmllint takes that for an
    // unqualified access, as it cannot mark a component as bound to its file.
    // qmllint disable unqualified
    readonly property Component accountEntry: Component {
        Platform.MenuItem {
            id: entry

            property int accountIndex: -1

            onTriggered: tray.app.tray.copy_account(entry.accountIndex)
        }
    }
    readonly property Component lockEntryComponent: Component {
        Platform.MenuItem {
            text: tray.texts.t("main.lock")
            enabled: !tray.app.lock.locked
            onTriggered: tray.app.lock.lock()
        }
    }
    // qmllint enable unqualified

    menu: Platform.Menu {
        id: trayMenu

        Platform.MenuSeparator {
            visible: tray.app.tray.account_labels.length > 0
        }
        Platform.MenuItem {
            text: tray.texts.t("tray.show")
            onTriggered: tray.app.tray.show_window()
        }
        Platform.MenuItem {
            text: tray.texts.t("keys.quit")
            onTriggered: Qt.quit()
        }
    }
}
