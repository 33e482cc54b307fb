// The order of the account list: the list's own, by name, by issuer, most used, recently used.
// Fills the control it sits in and opens below it.
import QtQuick
import QtQuick.Templates as T
import Vorlix

Item {
    id: root

    required property OTPApp app
    required property MainScreen controller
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

    // One entry per order, `order` in the controller's numbering. It uses this file's ids, which
    // the linter of Qt 6.4 reports as unqualified: that version cannot bind a component to its file.
    // qmllint disable unqualified
    component SortItem: ScanMenuItem {
        id: item

        required property int order

        objectName: "sort_item_" + order
        checkable: true
        checked: root.controller.sort_order === order
        fontFamily: root.fonts["Roboto"]
        textColor: colors.text
        highlightColor: colors.surfaceTint
        clearColor: colors.transparent
        onChosen: root.controller.sort_order = item.order
    }
    // qmllint enable unqualified

    T.Menu {
        id: menu

        objectName: "sort_menu"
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
            implicitWidth: 220
            color: colors.surface
            radius: 6
            border.color: colors.popupBorder
        }

        SortItem {
            order: 0
            text: texts.t("sort.own")
        }
        SortItem {
            order: 1
            text: texts.t("sort.name")
        }
        SortItem {
            order: 2
            text: texts.t("sort.issuer")
        }
        SortItem {
            order: 3
            text: texts.t("sort.most_used")
        }
        SortItem {
            order: 4
            text: texts.t("sort.recently_used")
        }
    }
}
