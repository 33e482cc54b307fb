// The "Scan QR code" menu of the main screen: a code from the screen, an image file or the
// clipboard. Fills the control it sits in and opens below it.
import QtQuick
import QtQuick.Templates as T
import Vorlix

Item {
    id: root

    required property OTPApp app
    // Registered font families by name (a map, read loosely).
    readonly property var fonts: app.fonts

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: root.app
    }

    function open() {
        menu.open();
    }

    anchors.fill: parent

    T.Menu {
        id: menu

        objectName: "scan_menu"
        y: root.height
        x: root.width - width
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, contentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, contentHeight + topPadding + bottomPadding)
        margins: 0
        overlap: 1

        contentItem: ListView {
            implicitHeight: contentHeight
            model: menu.contentModel
            interactive: Window.window ? contentHeight + menu.topPadding + menu.bottomPadding > Window.window.height : false
            clip: true
            currentIndex: menu.currentIndex
        }

        background: Rectangle {
            implicitWidth: 240
            color: colors.surface
            radius: 6
            border.color: colors.popupBorder
        }
        ScanMenuItem {
            objectName: "scan_screen_item"
            text: texts.t("scan.screen")
            fontFamily: root.fonts["Roboto"]
            textColor: colors.text
            highlightColor: colors.surfaceTint
            clearColor: colors.transparent
            onChosen: root.app.intake.scan_screen()
        }
        ScanMenuItem {
            objectName: "scan_file_item"
            text: texts.t("scan.file")
            fontFamily: root.fonts["Roboto"]
            textColor: colors.text
            highlightColor: colors.surfaceTint
            clearColor: colors.transparent
            onChosen: {
                // A new dialog each time: the loader makes it again only for another source.
                dialogLoader.source = "";
                dialogLoader.setSource("ScanFileDialog.qml", {
                        "intake": root.app.intake,
                        "title": texts.t("scan.file_title")
                    });
            }
        }
        ScanMenuItem {
            objectName: "scan_paste_item"
            text: texts.t("scan.paste")
            fontFamily: root.fonts["Roboto"]
            textColor: colors.text
            highlightColor: colors.surfaceTint
            clearColor: colors.transparent
            onChosen: root.app.intake.paste_from_clipboard()
        }
    }

    Loader {
        id: dialogLoader
    }
}
