import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 500
    height: 700
    visible: true
    title: "Bare"

    property int secondsLeft: 30

    Timer {
        interval: 1000
        repeat: true
        running: true
        onTriggered: window.secondsLeft = window.secondsLeft > 1 ? window.secondsLeft - 1 : 30
    }
    Column {
        anchors.centerIn: parent
        spacing: 12
        Label {
            text: "123 456  " + window.secondsLeft + "s"
            font.pixelSize: 32
        }
        ProgressBar {
            width: 300
            from: 0
            to: 30
            value: window.secondsLeft
        }
    }
}
