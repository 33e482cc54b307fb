// The main screen's keyboard: every shortcut in one place, active while the main screen shows.
// Escape (clearing the search) goes through the window's key dispatch like every screen's.
import QtQuick
import QtQuick.Templates as T
import Vorlix

Item {
    id: keys

    required property OTPApp app
    required property MainScreen controller
    required property SearchField searchField
    required property ListView list

    signal moreActionsRequested

    readonly property bool active: keys.enabled && keys.app.sm.current === "main" && !keys.app.lock.locked

    // What the shortcuts popup lists: the keys, and what they do.
    property Component helpComponent: null
    readonly property var table: [["Ctrl+F", texts.t("keys.search")], ["Esc", texts.t("keys.clear")], ["\u2191 \u2193", texts.t("keys.move")], ["Alt+\u2191 Alt+\u2193", texts.t("keys.reorder")], ["Enter, Ctrl+C", texts.t("keys.copy")], ["Shift+Enter", texts.t("keys.copy_next")], ["Ctrl+N", texts.t("keys.add")], ["Ctrl+V", texts.t("keys.paste")], ["F2", texts.t("keys.edit")], ["Menu", texts.t("keys.more")], ["Delete", texts.t("keys.delete")], ["Ctrl+Z", texts.t("keys.undo")], ["Tab", texts.t("keys.tab")], ["F1, Ctrl+?", texts.t("keys.help")], ["Ctrl+L", texts.t("keys.lock")], ["Ctrl+Q", texts.t("keys.quit")]]

    // A key the window did not use: printable text starts a search. True when taken.
    function typeToSearch(event) {
        if (!keys.active || (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)))
            return false;
        const typed = event.text;
        if (typed.length === 0 || typed.trim().length === 0 || typed.charCodeAt(0) < 32 || typed.charCodeAt(0) === 127)
            return false;
        keys.searchField.startWith(typed);
        return true;
    }

    function showSelectedRow() {
        const row = keys.controller.accounts_model.selected_row;
        if (row >= 0)
            keys.list.positionViewAtIndex(row, ListView.Contain);
    }

    function showHelp() {
        // The popup's type is loaded on its first use, not with the main screen.
        if (!keys.helpComponent)
            keys.helpComponent = Qt.createComponent("ShortcutsPopup.qml");
        keys.helpComponent.createObject(T.Overlay.overlay, {
                "objectName": "shortcuts_popup",
                "app": keys.app,
                "table": keys.table
            }).open(); // qmllint disable type
    }

    Texts {
        id: texts

        app: keys.app
    }

    Shortcut {
        sequences: ["Ctrl+F"]
        enabled: keys.active
        onActivated: {
            keys.searchField.forceActiveFocus();
            keys.searchField.selectAll();
        }
    }
    Shortcut {
        sequences: ["Up"]
        enabled: keys.active
        onActivated: {
            keys.controller.select_adjacent(-1);
            keys.showSelectedRow();
        }
    }
    Shortcut {
        sequences: ["Down"]
        enabled: keys.active
        onActivated: {
            keys.controller.select_adjacent(1);
            keys.showSelectedRow();
        }
    }
    // In the list's own order, with nothing narrowing it: the selected account moves.
    // The Menu key: the selected row's "More actions".
    Shortcut {
        sequences: ["Menu"]
        enabled: keys.active
        onActivated: keys.moreActionsRequested()
    }
    Shortcut {
        sequences: ["Alt+Up"]
        enabled: keys.active
        onActivated: keys.controller.move_selected(-1)
    }
    Shortcut {
        sequences: ["Alt+Down"]
        enabled: keys.active
        onActivated: keys.controller.move_selected(1)
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: keys.active
        onActivated: {
            if (keys.searchField.activeFocus)
                keys.controller.copy_selected_or_first();
            else
                keys.controller.copy_selected();
        }
    }
    // In the search field the field's own copy wins (its selected text).
    Shortcut {
        sequences: ["Ctrl+C"]
        enabled: keys.active
        onActivated: keys.controller.copy_selected()
    }
    Shortcut {
        sequences: ["Shift+Return", "Shift+Enter"]
        enabled: keys.active
        onActivated: keys.controller.copy_next_code()
    }
    Shortcut {
        sequences: ["Ctrl+N"]
        enabled: keys.active
        onActivated: keys.controller.open_add_account()
    }
    Shortcut {
        sequences: ["F2"]
        enabled: keys.active
        onActivated: keys.controller.edit_selected()
    }
    // In the search field Delete edits the text.
    Shortcut {
        sequences: ["Delete"]
        enabled: keys.active
        onActivated: keys.controller.delete_selected()
    }
    Shortcut {
        sequences: ["Ctrl+Z"]
        enabled: keys.active && keys.controller.undo.active
        onActivated: {
            keys.controller.undo.undo();
            keys.showSelectedRow();
        }
    }
    Shortcut {
        sequences: ["F1", "Ctrl+?"]
        enabled: keys.active
        onActivated: keys.showHelp()
    }
    Shortcut {
        sequences: ["Ctrl+Q"]
        enabled: keys.active
        onActivated: Qt.quit()
    }
}
