// The import preview: every entry of the inputs with its status and a check box on the addable
// ones, a summary line, and import and cancel at the bottom.
import QtQuick
import QtQuick.Templates as T
import QtQuick.Layouts
import Vorlix

Item {
    id: root

    required property OTPApp app
    required property ImportController controller
    // Where keyboard focus goes when the preview is left (the window's content).
    property Item focusHome: null
    // Registered font families by name (a map, read loosely).
    readonly property var fonts: app.fonts

    readonly property bool isCurrent: app.sm.current === "import_preview"
    readonly property int checkedCount: controller.entries.checked_count

    Texts {
        id: texts

        app: root.app
    }

    Colors {
        id: colors
    }

    function statusColor(kind) {
        switch (kind) {
        case "new":
            return colors.primaryDark;
        case "same_secret":
            return colors.sameSecret;
        case "refused":
            return colors.refused;
        default:
            return colors.mutedText;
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
        color: colors.windowBackground
    }

    Rectangle {
        id: header

        objectName: "import_header"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: colors.primary

        T.Label {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: colors.textOnPrimary
            font.family: root.fonts["Roboto"]
            font.pixelSize: 20
            font.bold: true
            text: texts.t("import.title")
            Accessible.role: Accessible.Heading
            Accessible.description: texts.t("import.title_description")
        }
    }

    Column {
        id: intro

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: header.bottom
        padding: 16
        spacing: 4

        T.Label {
            objectName: "import_source"
            width: intro.width - 32
            visible: text !== ""
            text: root.controller.source
            color: colors.mutedText
            elide: Text.ElideMiddle
            font.family: root.fonts["Roboto"]
            font.pixelSize: 13
            Accessible.description: texts.t("import.source_description")
        }
        T.Label {
            objectName: "import_summary"
            width: intro.width - 32
            text: root.controller.summary
            color: colors.text
            wrapMode: Text.Wrap
            font.family: root.fonts["Roboto"]
            font.pixelSize: 15
            Accessible.description: texts.t("import.summary_description")
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: intro.bottom
        anchors.bottom: footer.top
        color: colors.surface

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            height: 1
            color: colors.footerLine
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
            Accessible.name: texts.t("import.list")

            T.ScrollBar.vertical: ThinScrollBar {
            }

            // The delegate uses this file's ids, which qmllint in Qt 6.4 reports as unqualified
            // access: that version cannot mark a component as bound to its file.
            // qmllint disable unqualified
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
                implicitHeight: Math.max(64, labels.implicitHeight + 16)
                color: index % 2 === 0 ? colors.surface : colors.alternateRow
                Accessible.role: Accessible.ListItem
                Accessible.name: entry.name
                Accessible.description: entry.issuer === "" ? entry.status : entry.issuer + ", " + entry.status
                // A pooled row waits for reuse: hidden, so that no screen reader reads it.
                // Read by a screen reader in the order of the rows, not of their making.
                ReadingOrder.index: index
                ListView.onPooled: visible = false
                ListView.onReused: visible = true

                T.CheckBox {
                    id: check

                    objectName: "import_check"
                    anchors.left: parent.left
                    anchors.leftMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    // The box with the room a label would start after (none here).
                    implicitWidth: implicitIndicatorWidth + spacing + leftPadding + rightPadding
                    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding, implicitIndicatorHeight + topPadding + bottomPadding)
                    padding: 6
                    spacing: 6
                    checked: entry.checked
                    enabled: entry.checkable
                    Accessible.name: entry.name
                    Accessible.description: entry.status
                    onToggled: root.controller.entries.set_checked(entry.index, check.checked)

                    // A square box with the icon font's tick.
                    indicator: Rectangle {
                        implicitWidth: 28
                        implicitHeight: 28
                        x: check.leftPadding + (check.availableWidth - width) / 2
                        y: check.topPadding + (check.availableHeight - height) / 2
                        color: !check.enabled ? colors.checkDisabled : check.down ? colors.checkPressed : colors.surface
                        border.width: check.visualFocus ? 2 : 1
                        border.color: check.visualFocus ? colors.primary : colors.checkBorder

                        Text {
                            anchors.centerIn: parent
                            visible: check.checked
                            text: "\uF12C"
                            font.family: root.fonts["Icons"]
                            font.pixelSize: 22
                            color: colors.fieldText
                            Accessible.ignored: true
                        }
                    }
                }

                Column {
                    id: labels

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
                        font.family: root.fonts["Roboto"]
                        font.pixelSize: 16
                        color: entry.checkable ? colors.text : colors.mutedText
                        Accessible.ignored: true
                    }
                    Text {
                        width: parent.width
                        visible: text !== ""
                        text: entry.issuer
                        elide: Text.ElideRight
                        font.family: root.fonts["Roboto"]
                        font.pixelSize: 13
                        color: colors.mutedText
                        Accessible.ignored: true
                    }
                    Text {
                        objectName: "import_status"
                        width: parent.width
                        text: entry.status
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        font.family: root.fonts["Roboto"]
                        font.pixelSize: 13
                        font.italic: entry.status_kind !== "new"
                        color: root.statusColor(entry.status_kind)
                        Accessible.ignored: true
                    }
                }
            }
            // qmllint enable unqualified
        }
    }

    Rectangle {
        id: footer

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 72
        color: colors.surface

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            height: 1
            color: colors.footerLine
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12
            anchors.bottomMargin: 12
            spacing: 12

            PlainButton {
                id: cancelButton

                objectName: "import_cancel_button"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                text: texts.t("import.cancel")
                font.family: root.fonts["Roboto"]
                font.pixelSize: 16
                onClicked: root.controller.cancel()

                contentItem: Text {
                    text: cancelButton.text
                    font: cancelButton.font
                    color: colors.primaryDark
                    Accessible.ignored: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 8
                    color: cancelButton.down ? colors.hover : colors.surface
                    border.width: cancelButton.visualFocus ? 2 : 1
                    border.color: colors.primary
                }
            }
            PlainButton {
                id: importButton

                objectName: "import_confirm_button"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.fillHeight: true
                enabled: root.checkedCount > 0
                text: root.checkedCount === 1 ? texts.t("import.confirm_one") : texts.t("import.confirm").arg(root.checkedCount)
                font.family: root.fonts["Roboto"]
                font.pixelSize: 16
                font.bold: true
                onClicked: root.controller.import_selected()

                contentItem: Text {
                    text: importButton.text
                    font: importButton.font
                    color: colors.textOnPrimary
                    Accessible.ignored: true
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 8
                    color: !importButton.enabled ? colors.disabledPrimary : importButton.down ? colors.primaryDark : colors.primary
                    border.width: importButton.visualFocus ? 2 : 0
                    border.color: colors.text
                }
            }
        }
    }
}
