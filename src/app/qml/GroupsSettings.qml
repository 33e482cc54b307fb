// Settings → Groups: every group the accounts are in, each renamed (its field, then "Rename" or
// Enter) or removed from every account.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Vorlix

ColumnLayout {
    id: root

    required property OTPApp app
    readonly property var fonts: app.fonts

    spacing: 8

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: root.app
    }

    // The parts below use this file's ids, which qmllint in Qt 6.4 reports as unqualified access:
    // that version cannot mark a component as bound to its file.
    // qmllint disable unqualified
    component GroupButton: PlainButton {
        id: action

        required property string groupName

        implicitHeight: 36
        Accessible.description: groupName
        background: Rectangle {
            radius: height / 2
            color: action.down ? colors.surfaceTint : colors.transparent
            border.width: action.visualFocus ? 2 : 1
            border.color: colors.primary
        }
        contentItem: Text {
            text: action.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: root.fonts["Roboto-Bold"]
            font.pixelSize: 14
            color: colors.primaryDark
            Accessible.ignored: true
        }
    }

    Text {
        Layout.fillWidth: true
        visible: root.app.groups.names.length === 0
        text: texts.t("groups.none")
        wrapMode: Text.Wrap
        font.family: root.fonts["Roboto"]
        font.pixelSize: 14
        color: colors.mutedText
    }

    Repeater {
        model: root.app.groups.names

        delegate: RowLayout {
            id: line

            required property string modelData

            function rename() {
                if (!root.app.groups.rename(line.modelData, nameInput.text))
                    nameInput.text = line.modelData;
            }

            Layout.fillWidth: true
            spacing: 6

            PlainTextField {
                id: nameInput

                objectName: "group_name_" + line.modelData
                Layout.fillWidth: true
                implicitHeight: 36
                text: line.modelData
                font.family: root.fonts["Roboto"]
                font.pixelSize: 14
                Accessible.name: texts.t("groups.name_of") + " " + line.modelData
                onAccepted: line.rename()
            }
            GroupButton {
                objectName: "group_rename_" + line.modelData
                groupName: line.modelData
                text: texts.t("groups.rename")
                enabled: nameInput.text.trim().length > 0 && nameInput.text.trim() !== line.modelData
                Accessible.name: texts.t("groups.rename") + " " + line.modelData
                onClicked: line.rename()
            }
            GroupButton {
                objectName: "group_remove_" + line.modelData
                groupName: line.modelData
                text: texts.t("groups.remove")
                Accessible.name: texts.t("groups.remove") + " " + line.modelData
                onClicked: root.app.groups.remove(line.modelData)
            }
        }
    }
    // qmllint enable unqualified
}
