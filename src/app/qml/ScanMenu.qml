// The "Scan QR code" menu of the main screen: a code from the screen, an image file or the
// clipboard. Fills the control it sits in and opens below it.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import Vorlix

Item {
    id: root

    required property OTPApp app

    readonly property color textColor: "#333333"
    readonly property color highlightColor: "#E4F4EC"
    readonly property color frameColor: "#D9E0DC"
    readonly property color surface: "white"
    readonly property color clear: "transparent"

    function tr(key, fallback) {
        root.app.language_revision;
        const text = root.app._(key);
        return text && text !== key ? text : fallback;
    }

    function open() {
        menu.open();
    }

    anchors.fill: parent

    Menu {
        id: menu

        objectName: "scan_menu"
        y: root.height
        x: root.width - width

        background: Rectangle {
            implicitWidth: 240
            color: root.surface
            radius: 6
            border.color: root.frameColor
        }
        ScanItem {
            objectName: "scan_screen_item"
            text: root.tr("scan.screen", "From the screen")
            onChosen: root.app.intake.scan_screen()
        }
        ScanItem {
            objectName: "scan_file_item"
            text: root.tr("scan.file", "From an image file…")
            onChosen: {
                const dialog = dialogComponent.createObject(root);
                if (dialog)
                    dialog.open();
            }
        }
        ScanItem {
            objectName: "scan_paste_item"
            text: root.tr("scan.paste", "Paste from clipboard")
            onChosen: root.app.intake.paste_from_clipboard()
        }
    }

    // One entry: chosen by a click, the keyboard or a screen reader's press.
    component ScanItem: MenuItem {
        id: menuItem

        signal chosen

        onTriggered: chosen()
        Accessible.name: text
        Accessible.onPressAction: {
            menu.close();
            chosen();
        }
        contentItem: Text {
            text: menuItem.text
            font.family: root.app.fonts.Roboto
            font.pixelSize: 15
            color: root.textColor
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }
        background: Rectangle {
            color: menuItem.highlighted ? root.highlightColor : root.clear
        }
    }

    // Made when asked for: a file dialog costs time at start-up that most runs never use.
    Component {
        id: dialogComponent

        FileDialog {
            objectName: "scan_file_dialog"
            title: root.tr("scan.file_title", "Choose an image with a QR code")
            fileMode: FileDialog.OpenFile
            nameFilters: root.app.intake.image_name_filters
            onAccepted: {
                root.app.intake.open_image_file(selectedFile);
                destroy();
            }
            onRejected: destroy()
        }
    }
}
