// Images, image files and otpauth links dropped anywhere on the window go to the desktop intake;
// a frame shows where a drop would land.
import QtQuick
import Vorlix

DropArea {
    id: root

    required property IntakeController intake

    Colors {
        id: colors
    }

    onDropped: drop => {
        // Every format as bytes: the controller sorts images, file lists and links.
        const data = {};
        for (const format of drop.formats)
            data[format] = drop.getDataAsArrayBuffer(format);
        root.intake.take_drop(data);
        drop.accept(Qt.CopyAction);
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 4
        visible: root.containsDrag
        color: colors.pressPrimaryWash
        radius: 8
        border.width: 3
        border.color: colors.primary
        Accessible.ignored: true
    }
}
