import QtQuick
import QtQuick.Controls

ApplicationWindow {
    width: 500
    height: 700
    visible: true
    title: "Bare"

    property int left: 30

    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: parent.left = parent.left > 1 ? parent.left - 1 : 30
    }
    Column {
        anchors.centerIn: parent
        spacing: 12
        Label {
            text: "123 456  " + left + "s"
            font.pixelSize: 32
        }
        ProgressBar {
            width: 300
            from: 0
            to: 30
            value: left
        }
    }
}
