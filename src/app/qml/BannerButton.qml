// A wide rounded button of a banner: filled for the suggested way, outlined for the others.
import QtQuick
import Vorlix

PlainButton {
    id: button

    property bool primary: false
    property string fontFamily

    height: 40
    font.pixelSize: 14
    Component.onCompleted: {
        if (fontFamily.length > 0)
            font.family = fontFamily;
    }

    Colors {
        id: colors
    }

    background: Rectangle {
        radius: height / 2
        color: button.primary ? (button.down ? colors.primaryDark : colors.primary) : (button.down ? colors.pressed : colors.surface)
        border.color: button.primary ? colors.transparent : colors.inputBorder
    }
    contentItem: Text {
        text: button.text
        font: button.font
        color: button.primary ? colors.textOnPrimary : colors.text
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
