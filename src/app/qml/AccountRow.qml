// One row of the account list: the account's chip, name and issuer, with select, favourite,
// edit and delete controls.
import QtQuick
import QtQuick.Templates as T
import Vorlix

Rectangle {
    id: row

    required property string name
    required property string issuer
    required property color background_color
    required property bool selected
    required property bool favorite
    // The slug of the brand icon to show; empty for the issuer's initial.
    required property string icon
    // The list's colours: one set for every row, not one made for each.
    required property Colors look
    // Set by the list: the fonts and the (translated) names of the controls.
    property string iconFont
    property string textFont
    property string editName
    property string deleteName
    property string moreName
    // Where "More actions" opens (the Menu key opens it there too).
    readonly property Item moreActionsButton: moreButton
    property string favoriteName
    // Rows can be dragged to another place (the list's own order, nothing narrowing it).
    property bool movable: false

    signal selectClicked
    signal editClicked
    // The pointer or the keyboard is on the edit control (the editor can be made ready).
    signal editAhead
    signal deleteClicked
    // "More actions", opened below `button`.
    signal moreClicked(Item button)
    signal favoriteClicked
    // The handle was dragged and let go at `sceneY` (the keyboard's way is Alt+Up and Alt+Down).
    signal dropped(real sceneY)

    implicitHeight: 64
    color: selected ? row.look.surfaceTint : row.look.fixed(background_color)
    opacity: handleArea.pressed ? 0.6 : 1
    Accessible.role: Accessible.ListItem
    Accessible.name: row.name
    Accessible.description: row.issuer
    Accessible.selected: row.selected

    // The selected row is marked by a bar in the primary colour as well as by its tint.
    Rectangle {
        width: 4
        height: parent.height
        color: row.look.primary
        visible: row.selected
    }

    T.AbstractButton {
        id: selectButton

        objectName: "select_button"
        anchors.left: parent.left
        anchors.right: dragHandle.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        leftPadding: 16
        rightPadding: 8
        Accessible.role: Accessible.Button
        Accessible.name: row.name
        Accessible.description: row.issuer
        Accessible.onPressAction: selectButton.clicked()
        onClicked: row.selectClicked()

        background: Rectangle {
            color: selectButton.down ? row.look.pressPrimaryWash : row.look.transparent
        }

        // The texts are plain children rather than the template's deferred content item (a long
        // list builds many rows at once); the padding above places them as it placed that item.
        Item {
            x: selectButton.leftPadding
            y: selectButton.topPadding
            width: selectButton.availableWidth
            height: selectButton.availableHeight

            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                text: row.selected ? "\uF43E" : "\uF43D"
                font.family: row.iconFont
                font.pixelSize: 22
                color: row.selected ? row.look.primary : row.look.uncheckedGlyph
                Accessible.ignored: true
            }

            BrandChip {
                objectName: "row_chip"
                x: 34
                anchors.verticalCenter: parent.verticalCenter
                look: row.look
                slug: row.icon
                letter: row.icon.length > 0 ? "" : BrandIcons.initial(row.issuer, row.name)
                textFont: row.textFont
            }

            Column {
                anchors.left: parent.left
                anchors.leftMargin: 80
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    width: parent.width
                    text: row.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: row.textFont
                    font.pixelSize: 16
                    font.bold: row.selected
                    color: row.look.text
                    Accessible.ignored: true
                }
                Text {
                    width: parent.width
                    text: row.issuer
                    visible: row.issuer.length > 0
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: row.textFont
                    font.pixelSize: 13
                    color: row.look.mutedText
                    Accessible.ignored: true
                }
            }
        }
    }

    // A handle for the pointer only: the keyboard moves rows with Alt+Up and Alt+Down.
    Text {
        id: dragHandle

        objectName: "drag_handle"
        anchors.right: moreButton.left
        anchors.verticalCenter: parent.verticalCenter
        width: row.movable ? 24 : 0
        visible: row.movable
        text: "\uF1DB"
        horizontalAlignment: Text.AlignHCenter
        font.family: row.iconFont
        font.pixelSize: 20
        color: handleArea.pressed ? row.look.primary : row.look.secondaryGlyph
        Accessible.ignored: true

        MouseArea {
            id: handleArea

            anchors.fill: parent
            anchors.margins: -8
            preventStealing: true
            cursorShape: Qt.SizeVerCursor
            onReleased: mouse => row.dropped(mapToItem(null, mouse.x, mouse.y).y)
        }
    }

    IconButton {
        id: moreButton

        look: row.look
        objectName: "more_button"
        anchors.right: favoriteButton.left
        anchors.verticalCenter: parent.verticalCenter
        glyph: "\uF1D9"
        fontFamily: row.iconFont
        glyphColor: row.look.secondaryGlyph
        glyphSize: 22
        Accessible.name: row.moreName
        Accessible.description: row.name
        onClicked: row.moreClicked(moreButton)
    }

    IconButton {
        id: favoriteButton

        look: row.look
        objectName: "favorite_button"
        anchors.right: editButton.left
        anchors.verticalCenter: parent.verticalCenter
        glyph: row.favorite ? "\uF4CE" : "\uF4D2"
        fontFamily: row.iconFont
        glyphColor: row.favorite ? row.look.primary : row.look.secondaryGlyph
        glyphSize: 22
        Accessible.name: row.favoriteName
        Accessible.description: row.name
        Accessible.checkable: true
        Accessible.checked: row.favorite
        onClicked: row.favoriteClicked()
    }

    IconButton {
        id: editButton

        look: row.look
        objectName: "edit_button"
        anchors.right: deleteButton.left
        anchors.verticalCenter: parent.verticalCenter
        glyph: "\uF3EB"
        fontFamily: row.iconFont
        glyphColor: row.look.secondaryGlyph
        glyphSize: 22
        Accessible.name: row.editName
        Accessible.description: row.name
        onHoveredChanged: if (hovered)
            row.editAhead()
        onActiveFocusChanged: if (activeFocus)
            row.editAhead()
        onClicked: row.editClicked()
    }

    IconButton {
        id: deleteButton

        look: row.look
        objectName: "delete_button"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        glyph: "\uF1C0"
        fontFamily: row.iconFont
        glyphColor: row.look.accent
        pressedColor: row.look.pressAccentWash
        glyphSize: 22
        Accessible.name: row.deleteName
        Accessible.description: row.name
        onClicked: row.deleteClicked()
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: row.look.rowLine
    }
}
