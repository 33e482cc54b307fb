// The import preview: every entry of the inputs with its status and a check box on the addable
// ones, a summary line, and import and cancel at the bottom.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Vorlix

Item {
    id: root

    required property OTPApp app
    required property ImportController controller
    // Where keyboard focus goes when the preview is left (the window's content).
    property Item focusHome: null

    readonly property color primary: "#29A670"
    readonly property color primaryDark: "#1F8A5B"
    readonly property color textColor: "#333333"
    readonly property color mutedColor: "#6B7570"
    readonly property color refusedColor: "#C62828"
    readonly property color sameSecretColor: "#A15C00"
    readonly property color lineColor: "#DDE3E0"
    readonly property color pageColor: "#F4F6F5"
    readonly property color cardColor: "white"
    readonly property color altRowColor: "#F2F2F2"
    readonly property color pressedLight: "#E3F3EA"
    readonly property color disabledColor: "#B9CFC5"
    readonly property bool isCurrent: app.sm.current === "import_preview"
    readonly property int checkedCount: controller.entries.checked_count

    // A translated text; the English default while no translation holds the key.
    function tr(key, fallback) {
        void root.app.language_revision; // re-evaluated when the language changes
        const value = root.app._(key);
        return value === key ? fallback : value;
    }

    function statusColor(kind) {
        switch (kind) {
        case "new":
            return root.primaryDark;
        case "same_secret":
            return root.sameSecretColor;
        case "refused":
            return root.refusedColor;
        default:
            return root.mutedColor;
        }
    }

    onIsCurrentChanged: {
        if (isCurrent) {
            list.positionViewAtBeginning();
            // Keyboard users start on the list; Escape still reaches the window and cancels.
            if (!root.app.is_android)
                list.forceActiveFocus();
        } else if (root.activeFocus || list.activeFocus || importButton.activeFocus || cancelButton.activeFocus) {
            if (root.focusHome)
                root.focusHome.forceActiveFocus();
        }
    }

    Rectangle {
        anchors.fill: parent
        color: root.pageColor
    }

    Rectangle {
        id: header

        objectName: "import_header"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: root.primary

        Label {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: root.cardColor
            font.family: root.app.fonts.Roboto
            font.pixelSize: 20
            font.bold: true
            text: root.tr("import.title", "Import accounts")
            Accessible.role: Accessible.Heading
            Accessible.description: "Title"
        }
    }

    Column {
        id: intro

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        padding: 16
        spacing: 4

        Label {
            objectName: "import_source"
            width: intro.width - 32
            visible: text !== ""
            text: root.controller.source
            color: root.mutedColor
            elide: Text.ElideMiddle
            font.family: root.app.fonts.Roboto
            font.pixelSize: 13
            Accessible.description: "Source"
        }
        Label {
            objectName: "import_summary"
            width: intro.width - 32
            text: root.controller.summary
            color: root.textColor
            wrapMode: Text.Wrap
            font.family: root.app.fonts.Roboto
            font.pixelSize: 15
            Accessible.description: "Summary"
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: intro.bottom
        anchors.bottom: footer.top
        color: root.cardColor

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            height: 1
            color: root.lineColor
        }

        ListView {
            id: list

            objectName: "import_list"
            anchors.fill: parent
            anchors.topMargin: 1
            clip: true
            reuseItems: true
            boundsBehavior: Flickable.StopAtBounds
            keyNavigationEnabled: true
            model: root.controller.entries
            Accessible.role: Accessible.List
            Accessible.name: root.tr("import.list", "Import preview")

            ScrollBar.vertical: ScrollBar {
            }

            delegate: Rectangle {
                id: entry

                required property int index
                required property string name
                required property string issuer
                required property string status
                required property string status_kind
                required property bool checked
                required property bool checkable

                objectName: "import_row_" + index
                width: ListView.view.width
                implicitHeight: Math.max(64, texts.implicitHeight + 16)
                color: index % 2 === 0 ? root.cardColor : root.altRowColor
                Accessible.role: Accessible.ListItem
                Accessible.name: entry.name
                Accessible.description: entry.issuer === "" ? entry.status : entry.issuer + ", " + entry.status
                // A pooled row waits for reuse: hidden, so that no screen reader reads it.
                ListView.onPooled: visible = false
                ListView.onReused: visible = true

                CheckBox {
                    id: check

                    objectName: "import_check"
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    checked: entry.checked
                    enabled: entry.checkable
                    Accessible.name: entry.name
                    Accessible.description: entry.status
                    onToggled: root.controller.entries.set_checked(entry.index, check.checked)
                }

                Column {
                    id: texts

                    anchors.left: check.right
                    anchors.leftMargin: 4
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        width: parent.width
                        text: entry.name
                        elide: Text.ElideRight
                        font.family: root.app.fonts.Roboto
                        font.pixelSize: 16
                        color: entry.checkable ? root.textColor : root.mutedColor
                        Accessible.ignored: true
                    }
                    Text {
                        width: parent.width
                        visible: text !== ""
                        text: entry.issuer
                        elide: Text.ElideRight
                        font.family: root.app.fonts.Roboto
                        font.pixelSize: 13
                        color: root.mutedColor
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "import_status"
                        width: parent.width
                        text: entry.status
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font.family: root.app.fonts.Roboto
                        font.pixelSize: 13
                        font.italic: entry.status_kind !== "new"
                        color: root.statusColor(entry.status_kind)
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    Rectangle {
        id: footer

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 72
        color: root.cardColor

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: root.lineColor
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 12

            Button {
                id: cancelButton

                objectName: "import_cancel_button"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                text: root.tr("import.cancel", "Cancel")
                font.family: root.app.fonts.Roboto
                font.pixelSize: 16
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: root.controller.cancel()

                contentItem: Text {
                    text: cancelButton.text
                    font: cancelButton.font
                    color: root.primaryDark
                    Accessible.ignored: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 8
                    color: cancelButton.down ? root.pressedLight : root.cardColor
                    border.width: cancelButton.visualFocus ? 2 : 1
                    border.color: root.primary
                }
            }
            Button {
                id: importButton

                objectName: "import_confirm_button"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                enabled: root.checkedCount > 0
                text: root.checkedCount === 1 ? root.tr("import.confirm_one", "Import 1 account") : root.tr("import.confirm", "Import %1 accounts").arg(root.checkedCount)
                font.family: root.app.fonts.Roboto
                font.pixelSize: 16
                font.bold: true
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: root.controller.import_selected()

                contentItem: Text {
                    text: importButton.text
                    font: importButton.font
                    color: root.cardColor
                    Accessible.ignored: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 8
                    color: !importButton.enabled ? root.disabledColor : importButton.down ? root.primaryDark : root.primary
                    border.width: importButton.visualFocus ? 2 : 0
                    border.color: root.textColor
                }
            }
        }
    }
}
