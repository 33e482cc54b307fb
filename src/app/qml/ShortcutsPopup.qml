// The list of keyboard shortcuts (F1); closed by its button, Escape or a click outside.
import QtQuick
import QtQuick.Templates as T
import Vorlix

PlainDialog {
    id: popup

    required property OTPApp app
    // Rows of [keys, what they do].
    property var table: []
    // The whole list as one text, for screen readers.
    readonly property string message: popup.table.map(r => r[0] + ": " + r[1]).join("\n")

    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 24 : 420)
    modal: true
    dim: true
    closePolicy: T.Popup.CloseOnPressOutside | T.Popup.CloseOnEscape
    title: texts.t("keys.title")
    padding: 16
    onClosed: destroy()
    Component.onCompleted: closeButton.forceActiveFocus()

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: popup.app
    }

    background: Rectangle {
        radius: 12
        color: colors.surface
        border.color: colors.popupBorder
    }

    header: Text {
        objectName: "shortcuts_title"
        topPadding: 16
        leftPadding: 16
        rightPadding: 16
        text: popup.title
        font.pixelSize: 18
        font.bold: true
        color: colors.text
        Accessible.ignored: true
    }

    Column {
        objectName: "shortcuts_list"
        spacing: 6
        Accessible.role: Accessible.Pane
        Accessible.name: popup.title
        Accessible.description: popup.message

        Repeater {
            model: popup.table

            // The delegate uses this file's ids, which qmllint in Qt 6.4 reports as unqualified
            // access: that version cannot mark a component as bound to its file.
            // qmllint disable unqualified
            Row {
                id: line

                required property var modelData

                spacing: 12

                Rectangle {
                    width: 112
                    height: 22
                    radius: 4
                    color: colors.surfaceTint

                    Text {
                        anchors.centerIn: parent
                        text: line.modelData[0]
                        font.pixelSize: 13
                        font.bold: true
                        color: colors.primaryDark
                        Accessible.ignored: true
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: popup.availableWidth - 124
                    text: line.modelData[1]
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: colors.text
                    Accessible.ignored: true
                }
            }
            // qmllint enable unqualified
        }
    }

    footer: Item {
        implicitHeight: 60

        PlainButton {
            id: closeButton

            objectName: "shortcuts_close_button"
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: texts.t("keys.ok")
            onClicked: popup.close()

            background: Rectangle {
                implicitWidth: 88
                implicitHeight: 40
                radius: 20
                color: closeButton.down ? colors.primaryDark : colors.primary
                border.width: closeButton.visualFocus ? 2 : 0
                border.color: colors.text
            }
            contentItem: Text {
                text: closeButton.text
                font.bold: true
                font.pixelSize: 15
                color: colors.textOnPrimary
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                Accessible.ignored: true
            }
        }
    }
}
