// The chip that stands for an account: its brand icon in the brand's colour, on a chip the colour
// keeps 3:1 on, or the initial of its issuer when it has no icon.
import QtQuick
import Vorlix

Rectangle {
    id: chip

    required property Colors look
    // The icon's slug; empty for the letter.
    property string slug
    property string letter
    property string textFont

    readonly property color brand: chip.slug.length > 0 ? BrandIcons.color(chip.slug) : chip.look.text

    implicitWidth: 36
    implicitHeight: 36
    radius: 8
    color: chip.slug.length > 0 ? BrandIcons.chipColor(chip.brand, chip.look.surface) : chip.look.badge
    // A chip in the surface's own colour still shows its edge.
    border.width: Qt.colorEqual(chip.color, chip.look.surface) ? 1 : 0
    border.color: chip.look.cardBorder

    Image {
        anchors.centerIn: parent
        width: Math.round(chip.width * 0.6)
        height: width
        sourceSize.width: width
        sourceSize.height: height
        visible: chip.slug.length > 0
        source: chip.slug.length > 0 ? "image://brand/" + chip.slug : ""
        asynchronous: true
        Accessible.ignored: true
    }
    Text {
        anchors.centerIn: parent
        visible: chip.slug.length === 0
        text: chip.letter
        font.family: chip.textFont
        font.pixelSize: Math.round(chip.height * 0.47)
        font.bold: true
        color: chip.look.text
        Accessible.ignored: true
    }
}
