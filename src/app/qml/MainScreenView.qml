// The main screen: top bar, the selected account's code and countdown, the account list, and
// the popups its controller asks for.
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Templates as T
import Vorlix

Item {
    id: root

    required property OTPApp app
    required property MainScreen controller

    readonly property color primary: "#29A670"
    readonly property color primaryDark: "#1F8A5B"
    readonly property color accent: "#F54336"
    readonly property color textColor: "#333333"
    readonly property color mutedText: "#6B7570"
    // Registered font families by name (a map, read loosely).
    readonly property var fonts: app.fonts
    readonly property string iconFont: fonts.Icons
    readonly property bool narrow: width < 400
    readonly property int margin: narrow ? 12 : 16
    // Popups go on the window's overlay, so they show whichever screen is current.
    readonly property Item overlay: T.Overlay.overlay

    // Texts that depend on the language: looked up again when the language changes; until a
    // translation exists the English text stands in for the key.
    readonly property string editName: tr("row.edit", "Edit")
    readonly property string deleteName: tr("row.delete", "Delete")

    function tr(key, fallback) {
        root.app.language_revision;
        const text = root.app._(key);
        return text && text !== key ? text : fallback;
    }

    // "123 456" is read digit by digit; other texts ("--- ---", "Invalid secret") as they are.
    function spokenCode(code) {
        return /^[0-9]+ [0-9]+$/.test(code) ? code.split("").join(" ") : code;
    }

    function reportMetrics() {
        root.controller.set_layout_metrics(root.height, topBar.height, true, true);
    }

    onWidthChanged: root.controller.on_size(width, height)
    onHeightChanged: {
        reportMetrics();
        root.controller.on_size(width, height);
    }
    Component.onCompleted: reportMetrics()

    Rectangle {
        id: topBar

        objectName: "top_bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: root.primary
        onHeightChanged: root.reportMetrics()

        Text {
            anchors.left: parent.left
            anchors.leftMargin: root.margin
            anchors.right: actions.left
            anchors.verticalCenter: parent.verticalCenter
            text: root.tr("app.title", "Vorlix")
            elide: Text.ElideRight
            color: "white"
            font.family: root.fonts["SourGummy-Bold"]
            font.pixelSize: 24
        }

        Row {
            id: actions

            anchors.right: parent.right
            anchors.rightMargin: root.margin - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            IconButton {
                objectName: "add_button"
                glyph: "\uF415"
                fontFamily: root.iconFont
                glyphColor: "white"
                glyphSize: 28
                pressedColor: Qt.rgba(1, 1, 1, 0.24)
                Accessible.name: root.tr("main.add", "Add account")
                onClicked: root.controller.open_add_account()
            }
            IconButton {
                objectName: "export_button"
                glyph: "\uF1DA"
                fontFamily: root.iconFont
                glyphColor: "white"
                pressedColor: Qt.rgba(1, 1, 1, 0.24)
                Accessible.name: root.tr("main.export", "Export backups")
                onClicked: root.controller.export_accounts()
            }
            IconButton {
                objectName: "settings_button"
                glyph: "\uF493"
                fontFamily: root.iconFont
                glyphColor: "white"
                pressedColor: Qt.rgba(1, 1, 1, 0.24)
                Accessible.name: root.tr("main.settings", "Settings")
                onClicked: root.app.sm.switchTo("settings", "left")
            }
            IconButton {
                objectName: "lock_button"
                visible: root.app.lock.is_protected
                glyph: "\uF33E"
                fontFamily: root.iconFont
                glyphColor: "white"
                pressedColor: Qt.rgba(1, 1, 1, 0.24)
                Accessible.name: root.tr("main.lock", "Lock")
                onClicked: root.app.lock.lock()
            }
            IconButton {
                objectName: "support_button"
                glyph: "\uF176"
                fontFamily: root.iconFont
                glyphColor: "white"
                pressedColor: Qt.rgba(1, 1, 1, 0.24)
                Accessible.name: root.tr("main.support", "Support")
                onClicked: root.controller.open_donations()
            }
        }
    }

    // Everything below the bar; the controller keeps its height at the screen's minus the bar's.
    Item {
        id: mainScroll

        objectName: "main_scroll"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.controller.scroll_height > 0 ? root.controller.scroll_height : root.height - topBar.height
        clip: true

        Rectangle {
            id: card

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: root.margin
            height: cardColumn.implicitHeight
            radius: 14
            color: "white"
            border.color: "#DDE4E0"

            Column {
                id: cardColumn

                anchors.left: parent.left
                anchors.right: parent.right
                padding: root.narrow ? 14 : 18
                spacing: 6

                readonly property real innerWidth: width - leftPadding - rightPadding

                Text {
                    objectName: "account_name"
                    width: cardColumn.innerWidth
                    text: root.controller.account_name_text
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    font.family: root.fonts.Roboto
                    font.pixelSize: 17
                    color: root.textColor
                    // The text itself, named explicitly so it is read even where Qt does not
                    // name labels implicitly.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.description: "Selected account"
                }

                Text {
                    id: otpLabel

                    objectName: "otp_label"
                    width: cardColumn.innerWidth
                    height: 62
                    text: root.controller.otp_text
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 16
                    font.family: root.fonts["Roboto-Bold"]
                    font.pixelSize: root.controller.code_valid ? 50 : 30
                    font.wordSpacing: root.controller.code_valid ? 18 : 0
                    font.letterSpacing: root.controller.code_valid ? 2 : 0
                    color: root.controller.code_valid || !root.controller.has_selection ? root.textColor : root.accent
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.spokenCode(text)
                    Accessible.description: "Current code"

                    TapHandler {
                        onTapped: root.controller.copy_token_to_clipboard()
                    }
                }

                Item {
                    width: cardColumn.innerWidth
                    height: 22

                    ProgressBar {
                        id: progressBar

                        objectName: "progress_bar"
                        anchors.left: parent.left
                        anchors.right: timeLeftLabel.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        from: 0
                        to: root.controller.progress_max
                        value: root.controller.time_left
                        Accessible.name: root.tr("main.seconds_left", "Seconds left")

                        background: Rectangle {
                            implicitHeight: 8
                            radius: 4
                            color: "#E5EBE8"
                        }
                        contentItem: Item {
                            implicitHeight: 8

                            Rectangle {
                                width: progressBar.visualPosition * parent.width
                                height: parent.height
                                radius: 4
                                color: !root.controller.has_selection ? "#C5D3CC" : root.controller.time_left <= 5 ? root.accent : root.primary
                            }
                        }
                    }

                    Text {
                        id: timeLeftLabel

                        objectName: "time_left_label"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 42
                        text: root.controller.time_left_text
                        color: root.controller.time_left_color
                        horizontalAlignment: Text.AlignRight
                        font.family: root.fonts["Roboto-Bold"]
                        font.pixelSize: 16
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.description: "Seconds left"
                    }
                }

                Item {
                    width: cardColumn.innerWidth
                    height: 8
                }

                Button {
                    id: copyButton

                    objectName: "copy_button"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(cardColumn.innerWidth, 240)
                    height: 44
                    enabled: root.controller.has_selection
                    text: root.tr("main.copy", "Copy code")
                    Accessible.name: text
                    Accessible.description: root.tr("main.copy_hint", "Tap the code to copy it")
                    Accessible.onPressAction: copyButton.clicked()
                    onClicked: root.controller.copy_token_to_clipboard()

                    background: Rectangle {
                        radius: height / 2
                        color: !copyButton.enabled ? "#B9CFC5" : copyButton.down ? root.primaryDark : root.primary
                    }
                    contentItem: Item {
                        Row {
                            anchors.centerIn: parent
                            spacing: 8

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "\uF18F"
                                font.family: root.iconFont
                                font.pixelSize: 20
                                color: "white"
                                Accessible.ignored: true
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: copyButton.text
                                font.family: root.fonts["Roboto-Bold"]
                                font.pixelSize: 15
                                color: "white"
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
        }

        Item {
            id: listHeader

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: card.bottom
            anchors.topMargin: 8
            anchors.leftMargin: root.margin + 4
            anchors.rightMargin: root.margin + 4
            height: 32

            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: root.tr("main.accounts", "Accounts")
                font.family: root.fonts["Roboto-Bold"]
                font.pixelSize: 14
                font.capitalization: Font.AllUppercase
                font.letterSpacing: 1
                color: root.mutedText
            }
            Rectangle {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(24, countText.implicitWidth + 14)
                height: 22
                radius: 11
                color: "#DCEFE6"
                visible: accountsList.count > 0

                Text {
                    id: countText

                    anchors.centerIn: parent
                    text: accountsList.count
                    font.family: root.fonts["Roboto-Bold"]
                    font.pixelSize: 12
                    color: root.primaryDark
                    Accessible.ignored: true
                }
            }
        }

        Rectangle {
            id: listFrame

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: listHeader.bottom
            anchors.bottom: parent.bottom
            color: "white"

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: "#DDE4E0"
            }

            ListView {
                id: accountsList

                objectName: "accounts_list_box"
                anchors.fill: parent
                anchors.topMargin: 1
                clip: true
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.controller.accounts_model
                Accessible.role: Accessible.List
                Accessible.name: root.tr("main.accounts", "Accounts")

                ScrollBar.vertical: ScrollBar {
                }

                delegate: AccountRow {
                    required property int index

                    objectName: "account_row_" + index
                    width: ListView.view.width
                    iconFont: root.iconFont
                    textFont: root.fonts.Roboto
                    editName: root.editName
                    deleteName: root.deleteName
                    onSelectClicked: root.controller.select_row(index)
                    onEditClicked: root.controller.edit_row(index)
                    onDeleteClicked: root.controller.delete_row(index)
                    // A pooled row waits for reuse: hidden, so neither a screen reader nor a
                    // click can reach the account it showed before.
                    ListView.onPooled: visible = false
                    ListView.onReused: visible = true
                }
            }

            Column {
                id: emptyState

                objectName: "empty_state"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * root.margin, 320)
                spacing: 10
                visible: accountsList.count === 0

                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 76
                    height: 76
                    radius: 38
                    color: "#E4F4EC"

                    Text {
                        anchors.centerIn: parent
                        text: "\uF30B"
                        font.family: root.iconFont
                        font.pixelSize: 40
                        color: root.primary
                        Accessible.ignored: true
                    }
                }
                Text {
                    width: parent.width
                    text: root.tr("main.empty_title", "No accounts yet")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.family: root.fonts["Roboto-Bold"]
                    font.pixelSize: 18
                    color: root.textColor
                }
                Text {
                    width: parent.width
                    text: root.tr("main.empty_body", "Tap + at the top to add your first account.")
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.family: root.fonts.Roboto
                    font.pixelSize: 14
                    color: root.mutedText
                }
            }
        }
    }

    Component {
        id: feedbackComponent

        FeedbackPopup {
        }
    }

    Component {
        id: supportComponent

        SupportPopup {
            controller: root.controller
            iconFont: root.iconFont
        }
    }

    // Each request opens a popup of its own, on top of any still open.
    Connections {
        target: root.controller

        function onCopyFeedbackRequested(message) {
            feedbackComponent.createObject(root.overlay, {
                    "objectName": "copy_feedback_popup",
                    "message": message,
                    "fontFamily": root.fonts.Roboto,
                    "fontSize": 16,
                    "wrapWidth": 200,
                    "width": 200,
                    "height": 100,
                    "closeAfter": 1000
                }).open();
        }
        function onExportFeedbackRequested(message) {
            // Fixed sizes, narrowed only where the window itself is narrower.
            feedbackComponent.createObject(root.overlay, {
                    "objectName": "export_feedback_popup",
                    "title": "Account Backup",
                    "message": message,
                    "fontSize": 12,
                    "wrapWidth": Math.min(280, root.width - 40),
                    "width": Math.min(380, root.width - 16),
                    "height": 160,
                    "closeAfter": 3000
                }).open();
        }
        function onSaveErrorRequested(title, message) {
            feedbackComponent.createObject(root.overlay, {
                    "objectName": "save_error_popup",
                    "title": title,
                    "message": message,
                    "fontSize": 14,
                    "wrapWidth": Math.min(280, root.width - 64),
                    "width": Math.min(320, root.width - 32),
                    "height": 150,
                    "closeAfter": 5000
                }).open();
        }
        function onDonationsRequested(url) {
            supportComponent.createObject(root.overlay, {
                    "objectName": "support_popup"
                }).open();
        }
    }
}
