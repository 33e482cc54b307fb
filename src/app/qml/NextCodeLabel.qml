// The code of the next period under the current one, shown in the last seconds of a period. It
// takes no more room than the gap it stands in (its text reaches into the spacing around it), so
// the card neither grows nor jumps when it shows.
import QtQuick

Item {
    id: slot

    // "Next: 123 456", or empty while the current period has time left.
    property string text
    property string fontFamily

    readonly property color textColor: "#6B7570"

    implicitHeight: 8

    Text {
        objectName: "next_code_label"
        anchors.centerIn: parent
        visible: slot.text.length > 0
        text: slot.text
        font.family: slot.fontFamily
        font.pixelSize: 13
        color: slot.textColor
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.description: "Next code"
    }
}
