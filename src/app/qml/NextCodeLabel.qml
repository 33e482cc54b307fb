// The code of the next period under the current one, shown in the last seconds of a period. Its
// room is kept while it is hidden, so the card does not jump.
import QtQuick

Item {
    id: slot

    // "Next: 123 456", or empty while the current period has time left.
    property string text
    property string fontFamily

    readonly property color textColor: "#6B7570"

    implicitHeight: 20

    Text {
        objectName: "next_code_label"
        anchors.centerIn: parent
        visible: slot.text.length > 0
        text: slot.text
        font.family: slot.fontFamily
        font.pixelSize: 15
        color: slot.textColor
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.description: "Next code"
    }
}
