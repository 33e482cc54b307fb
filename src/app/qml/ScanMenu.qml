// The "Scan QR code" menu of the main screen: a code from the screen, an image file or the
// clipboard. Fills the control it sits in and opens below it.
import QtQuick
import QtQuick.Controls.Basic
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
        ScanMenuItem {
            objectName: "scan_screen_item"
            text: root.tr("scan.screen", "From the screen")
            fontFamily: root.app.fonts.Roboto
            textColor: root.textColor
            highlightColor: root.highlightColor
            clearColor: root.clear
            onChosen: root.app.intake.scan_screen()
        }
        ScanMenuItem {
            objectName: "scan_file_item"
            text: root.tr("scan.file", "From an image file…")
            fontFamily: root.app.fonts.Roboto
            textColor: root.textColor
            highlightColor: root.highlightColor
            clearColor: root.clear
            onChosen: {
                // A new dialog each time: the loader makes it again only for another source.
                dialogLoader.source = "";
                dialogLoader.setSource("ScanFileDialog.qml", {
                        "intake": root.app.intake,
                        "title": root.tr("scan.file_title", "Choose an image with a QR code")
                    });
            }
        }
        ScanMenuItem {
            objectName: "scan_paste_item"
            text: root.tr("scan.paste", "Paste from clipboard")
            fontFamily: root.app.fonts.Roboto
            textColor: root.textColor
            highlightColor: root.highlightColor
            clearColor: root.clear
            onChosen: root.app.intake.paste_from_clipboard()
        }
    }

    Loader {
        id: dialogLoader
    }
}
