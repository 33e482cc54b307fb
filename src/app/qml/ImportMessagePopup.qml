// A popup of the import: its report or the refusal of an input, closed by its button.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Vorlix

PlainDialog {
    id: popup

    property string message
    property string fontFamily
    property string okText

    anchors.centerIn: parent
    width: parent ? Math.min(360, parent.width - 32) : 0
    padding: 16
    modal: true
    closePolicy: T.Popup.CloseOnEscape
    onOpened: okButton.forceActiveFocus()
    onClosed: destroy()

    Colors {
        id: colors
    }

    background: Rectangle {
        radius: 12
        color: colors.surface
        border.color: colors.popupBorder
    }

    header: Item {
        implicitHeight: titleLabel.implicitHeight + 26

        Text {
            id: titleLabel

            objectName: "import_popup_title"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.top: parent.top
            anchors.topMargin: 14
            text: popup.title
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            font.family: popup.fontFamily
            font.pixelSize: 17
            font.bold: true
            color: colors.text
            Accessible.ignored: true
        }
        Rectangle {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 32
            height: 2
            radius: 1
            color: colors.primary
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 16
        // The title names the popup; the message is what a screen reader reads next.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: popup.title
        Accessible.description: popup.message

        T.Label {
            objectName: "import_popup_message"
            Layout.fillWidth: true
            text: popup.message
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: colors.text
            font.family: popup.fontFamily
            font.pixelSize: 15
        }
        PlainButton {
            id: okButton

            objectName: "import_popup_ok"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 120
            Layout.preferredHeight: 40
            text: popup.okText
            font.family: popup.fontFamily
            font.pixelSize: 15
            onClicked: popup.close()

            background: Rectangle {
                radius: 8
                color: okButton.down ? colors.primaryDark : colors.primary
                border.width: okButton.visualFocus ? 2 : 0
                border.color: colors.text
            }
            contentItem: Text {
                text: okButton.text
                font: okButton.font
                color: colors.textOnPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
        }
    }
}
