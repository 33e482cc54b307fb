// The editor's icon chooser: a search over the shipped brand icons and a grid of those found;
// choosing one (click, or Enter on the focused one) sets the form's icon, "Automatic" goes back
// to the icon found for the issuer, Escape leaves the choice as it was.
import QtQuick
import QtQuick.Templates as T
import Vorlix

PlainPopup {
    id: popup

    required property OTPApp app
    required property AddAccountScreen controller
    readonly property var fonts: app.fonts

    function choose(slug) {
        popup.controller.icon_choice = slug;
        popup.close();
    }

    objectName: "icon_chooser_popup"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(420, parent.width - 32) : 0
    height: parent ? Math.min(520, parent.height - 32) : 0
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    padding: 16
    onOpened: searchInput.forceActiveFocus()
    onClosed: popup.destroy()

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: popup.app
    }
    // The slugs found, by title.
    readonly property var found: BrandIcons.search(searchInput.text)

    background: Rectangle {
        color: colors.surface
        radius: 8
        border.color: colors.dialogBorder
    }

    Item {
        anchors.fill: parent
        Accessible.role: Accessible.Dialog
        Accessible.name: texts.t("icons.title")

        PlainTextField {
            id: searchInput

            objectName: "icon_search_input"
            width: parent.width
            height: 40
            font.family: popup.fonts["Roboto"]
            font.pixelSize: 15
            placeholderText: texts.t("icons.search_hint")
            inputMethodHints: Qt.ImhNoPredictiveText
            Accessible.name: texts.t("icons.search")
            Keys.onDownPressed: grid.forceActiveFocus()
            onAccepted: if (grid.count > 0)
                popup.choose(popup.found[0])
        }

        GridView {
            id: grid

            objectName: "icon_grid"
            anchors.top: searchInput.bottom
            anchors.topMargin: 10
            anchors.bottom: actions.top
            anchors.bottomMargin: 10
            width: parent.width
            clip: true
            cellWidth: Math.floor(width / Math.max(1, Math.floor(width / 76)))
            cellHeight: 76
            model: popup.found
            keyNavigationEnabled: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: texts.t("icons.list")
            Keys.onReturnPressed: if (grid.currentIndex >= 0)
                popup.choose(popup.found[grid.currentIndex])
            Keys.onEnterPressed: if (grid.currentIndex >= 0)
                popup.choose(popup.found[grid.currentIndex])

            T.ScrollBar.vertical: ThinScrollBar {
            }

            // The delegate uses this file's ids, which qmllint in Qt 6.4 reports as unqualified
            // access: that version cannot mark a component as bound to its file.
            // qmllint disable unqualified
            delegate: T.AbstractButton {
                id: cell

                required property string modelData
                readonly property string slug: cell.modelData
                readonly property string title: BrandIcons.title(cell.modelData)

                width: grid.cellWidth
                height: grid.cellHeight
                Accessible.role: Accessible.Button
                Accessible.name: cell.title
                Accessible.onPressAction: cell.clicked()
                onClicked: popup.choose(cell.slug)

                Rectangle {
                    anchors.fill: parent
                    anchors.margins: 2
                    radius: 6
                    color: cell.down ? colors.pressed : (cell.hovered ? colors.hover : colors.transparent)
                    border.width: cell.GridView.isCurrentItem && grid.activeFocus ? 2 : 0
                    border.color: colors.primary
                }
                BrandChip {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 8
                    look: colors
                    slug: cell.slug
                }
                Text {
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 6
                    width: parent.width
                    leftPadding: 4
                    rightPadding: 4
                    horizontalAlignment: Text.AlignHCenter
                    text: cell.title
                    elide: Text.ElideRight
                    font.family: popup.fonts["Roboto"]
                    font.pixelSize: 11
                    color: colors.mutedText
                    Accessible.ignored: true
                }
            }
            // qmllint enable unqualified
        }

        Row {
            id: actions

            anchors.bottom: parent.bottom
            width: parent.width
            spacing: 8

            BannerButton {
                objectName: "icon_automatic_button"
                width: (parent.width - 16) / 3
                fontFamily: popup.fonts["Roboto-Bold"]
                text: texts.t("icons.automatic")
                onClicked: popup.choose("")
            }
            BannerButton {
                objectName: "icon_none_choice_button"
                width: (parent.width - 16) / 3
                fontFamily: popup.fonts["Roboto-Bold"]
                text: texts.t("editor.no_icon")
                onClicked: popup.choose("none")
            }
            BannerButton {
                objectName: "icon_cancel_button"
                width: (parent.width - 16) / 3
                fontFamily: popup.fonts["Roboto-Bold"]
                text: texts.t("editor.cancel")
                onClicked: popup.close()
            }
        }
    }
}
