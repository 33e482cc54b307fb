// The main screen: top bar, the selected account's code and countdown, the account list, and
// the popups its controller asks for.
import QtQuick
import QtQuick.Templates as T
import Vorlix

// Its controls are templates that draw themselves: the first frame loads no style.
Item {
    id: root

    required property OTPApp app
    required property MainScreen controller
    // Where keyboard focus goes when a control under it goes away (the window's content).
    property Item focusHome: null

    // Registered font families by name (a map, read loosely).
    readonly property var fonts: app.fonts
    readonly property string iconFont: fonts["Icons"]
    readonly property bool narrow: width < 400
    readonly property int margin: narrow ? 12 : 16
    // Popups go on the window's overlay, so they show whichever screen is current.
    readonly property Item overlay: T.Overlay.overlay

    // The pointer or the keyboard is on a control that opens the editor: time to build it.
    signal editorAhead

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: root.app
    }

    // "123 456" is read digit by digit; other texts ("--- ---", "Invalid secret") as they are.
    function spokenCode(code) {
        return /^[0-9]+ [0-9]+$/.test(code) ? code.split("").join(" ") : code;
    }

    // The toolkit's own file chooser (used where the desktop offers none) needs the folder list
    // module; without it, opening the chooser would end the app, so the user is told instead.
    function openImportChooser() {
        if (importDialog.item) {
            // The loaded chooser is typed only at run time (naming its type here would load the
            // dialogs module with this screen).
            importDialog.item.open(); // qmllint disable type
            return;
        }
        try {
            Qt.createQmlObject("import Qt.labs.folderlistmodel\nFolderListModel {}", root).destroy();
        } catch (e) {
            root.app.import_screen.file_chooser_unavailable();
            return;
        }
        importDialog.setSource("ImportFileDialog.qml", {
                "app": root.app
            });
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
        color: colors.primary
        onHeightChanged: root.reportMetrics()

        Text {
            id: title

            anchors.left: parent.left
            anchors.leftMargin: root.margin
            anchors.right: actions.left
            anchors.verticalCenter: parent.verticalCenter
            text: texts.t("app.title")
            elide: Text.ElideRight
            color: colors.textOnPrimary
            font.family: root.fonts["SourGummy-Bold"]
            font.pixelSize: 24

            // The faces registered after the first frame share the title's family, and the family
            // then draws with its regular face: the title is laid out again to show it, as it is
            // shown from then on (nothing else would lay it out before the window's next resize).
            Connections {
                target: root.app
                function onFontsChanged() {
                    title.forceLayout();
                }
            }
        }

        Row {
            id: actions

            anchors.right: parent.right
            anchors.rightMargin: root.margin - 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            IconButton {
                objectName: "scan_button"
                look: colors
                glyph: "\uF433"
                fontFamily: root.iconFont
                glyphColor: colors.textOnPrimary
                pressedColor: colors.pressOnPrimary
                Accessible.name: texts.t("main.scan")
                onClicked: scanMenu.open()

                // Built on its first use.
                Loader {
                    id: scanMenu

                    function open() {
                        if (!item)
                            setSource("ScanMenu.qml", {
                                    "app": root.app
                                });
                        item.open(); // qmllint disable type
                    }

                    anchors.fill: parent
                }
            }
            IconButton {
                objectName: "add_button"
                look: colors
                glyph: "\uF415"
                fontFamily: root.iconFont
                glyphColor: colors.textOnPrimary
                glyphSize: 28
                pressedColor: colors.pressOnPrimary
                Accessible.name: texts.t("main.add")
                onHoveredChanged: if (hovered)
                    root.editorAhead()
                onActiveFocusChanged: if (activeFocus)
                    root.editorAhead()
                onClicked: root.controller.open_add_account()
            }
            IconButton {
                objectName: "export_button"
                look: colors
                glyph: "\uF1DA"
                fontFamily: root.iconFont
                glyphColor: colors.textOnPrimary
                pressedColor: colors.pressOnPrimary
                Accessible.name: texts.t("main.export")
                onClicked: exportMenu.open()

                // Built on its first use.
                Loader {
                    id: exportMenu

                    function ensure() {
                        if (!item)
                            setSource("ExportMenu.qml", {
                                    "app": root.app
                                });
                    }
                    function open() {
                        ensure();
                        item.open(); // qmllint disable type
                    }
                    // A row's "More actions" (the Menu key: the selected row's).
                    function openRowActions(row, button) {
                        ensure();
                        item.openRowActions(row, button); // qmllint disable type
                    }

                    anchors.fill: parent
                }
            }
            IconButton {
                objectName: "import_button"
                look: colors
                glyph: "\uF552"
                fontFamily: root.iconFont
                glyphColor: colors.textOnPrimary
                pressedColor: colors.pressOnPrimary
                Accessible.name: texts.t("main.import")
                onClicked: root.openImportChooser()
            }
            IconButton {
                objectName: "settings_button"
                look: colors
                glyph: "\uF493"
                fontFamily: root.iconFont
                glyphColor: colors.textOnPrimary
                pressedColor: colors.pressOnPrimary
                Accessible.name: texts.t("main.settings")
                onClicked: root.app.sm.switchTo("settings", "left")
            }
            IconButton {
                objectName: "lock_button"
                look: colors
                visible: root.app.lock.is_protected
                glyph: "\uF33E"
                fontFamily: root.iconFont
                glyphColor: colors.textOnPrimary
                pressedColor: colors.pressOnPrimary
                Accessible.name: texts.t("main.lock")
                onClicked: root.app.lock.lock()
            }
            IconButton {
                objectName: "support_button"
                look: colors
                glyph: "\uF176"
                fontFamily: root.iconFont
                glyphColor: colors.textOnPrimary
                pressedColor: colors.pressOnPrimary
                Accessible.name: texts.t("main.support")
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
            color: colors.surface
            border.color: colors.cardBorder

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
                    font.family: root.fonts["Roboto"]
                    font.pixelSize: 17
                    color: colors.text
                    // The text itself, named explicitly so it is read even where Qt does not
                    // name labels implicitly.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.description: texts.t("main.selected_account")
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
                    color: root.controller.code_valid || !root.controller.has_selection ? colors.text : colors.accent
                    Accessible.role: Accessible.StaticText
                    Accessible.name: root.spokenCode(text)
                    Accessible.description: texts.t("main.current_code")

                    TapHandler {
                        onTapped: root.controller.copy_token_to_clipboard()
                    }
                }

                Item {
                    width: cardColumn.innerWidth
                    height: 22
                    // A counter-based code lasts until the next one is asked for: no countdown.
                    visible: !root.controller.counter_based

                    T.ProgressBar {
                        id: progressBar

                        objectName: "progress_bar"
                        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
                        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
                        anchors.left: parent.left
                        anchors.right: timeLeftLabel.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        from: 0
                        to: root.controller.progress_max
                        value: root.controller.time_left
                        Accessible.name: texts.t("main.seconds_left")

                        background: Rectangle {
                            implicitHeight: 8
                            radius: 4
                            color: colors.progressTrack
                        }
                        contentItem: Item {
                            implicitHeight: 8

                            Rectangle {
                                width: progressBar.visualPosition * parent.width
                                height: parent.height
                                radius: 4
                                color: {
                                    if (!root.controller.has_selection)
                                        return colors.progressIdle;
                                    // The last seconds: the countdown's own warning colour. (The
                                    // linter of Qt 6.4 cannot resolve its QColor while the module
                                    // does not declare its dependency on QtQuick.)
                                    const warning = colors.fixed(root.controller.time_left_color); // qmllint disable type
                                    return Qt.colorEqual(warning, colors.accent) ? colors.accent : colors.primary;
                                }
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
                        color: colors.fixed(root.controller.time_left_color) // qmllint disable type
                        horizontalAlignment: Text.AlignRight
                        font.family: root.fonts["Roboto-Bold"]
                        font.pixelSize: 16
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.description: texts.t("main.seconds_left")
                    }
                }

                NextCodeLabel {
                    width: cardColumn.innerWidth
                    app: root.app
                    text: root.controller.next_code_text
                    fontFamily: root.fonts["Roboto"]
                }

                BannerButton {
                    objectName: "generate_button"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(cardColumn.innerWidth, 240)
                    visible: root.controller.counter_based
                    text: texts.t("main.generate")
                    fontFamily: root.fonts["Roboto-Bold"]
                    Accessible.description: texts.t("main.generate_hint")
                    onClicked: root.controller.generate_code()
                }

                PlainButton {
                    id: copyButton

                    objectName: "copy_button"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(cardColumn.innerWidth, 240)
                    height: 44
                    enabled: root.controller.has_selection
                    text: texts.t("main.copy")
                    Accessible.description: texts.t("main.copy_hint")
                    onClicked: root.controller.copy_token_to_clipboard()

                    background: Rectangle {
                        radius: height / 2
                        color: !copyButton.enabled ? colors.disabledPrimary : copyButton.down ? colors.primaryDark : colors.primary
                        border.width: copyButton.visualFocus ? 3 : 0
                        border.color: colors.text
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
                                color: colors.textOnPrimary
                                Accessible.ignored: true
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: copyButton.text
                                font.family: root.fonts["Roboto-Bold"]
                                font.pixelSize: 15
                                color: colors.textOnPrimary
                                Accessible.ignored: true
                            }
                        }
                    }
                }
            }
        }

        // The selected account's note, under its card.
        Text {
            id: noteLabel

            objectName: "note_label"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: card.bottom
            anchors.leftMargin: root.margin + 4
            anchors.rightMargin: root.margin + 4
            anchors.topMargin: visible ? 6 : 0
            visible: root.controller.note_text.length > 0
            text: root.controller.note_text
            wrapMode: Text.Wrap
            maximumLineCount: 3
            font.family: root.fonts["Roboto"]
            font.pixelSize: 14
            color: colors.mutedText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.description: texts.t("main.note")
        }

        // Built when the clock check finds the clock not set automatically (after the first frame).
        Loader {
            id: clockBanner

            objectName: "clock_banner"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: noteLabel.visible ? noteLabel.bottom : card.bottom
            anchors.leftMargin: root.margin
            anchors.rightMargin: root.margin
            anchors.topMargin: active ? 6 : 0
            active: root.controller.clock_warning
            // A loader keeps the size of the item it unloaded: the room goes with the banner.
            height: active ? implicitHeight : 0

            // The banners and the undo bar are named by their files, so that their types too are
            // loaded only when they are first shown (with the import's password popup: the first
            // paint with one account 70.5 -> 69.1 ms, resident memory 54.5 -> 54.3 MB, medians of
            // 8 interleaved gui-metrics runs).
            Component.onCompleted: setSource("ClockBanner.qml", {
                    "app": root.app,
                    "controller": root.controller,
                    "fontFamily": root.fonts["Roboto"],
                    "boldFontFamily": root.fonts["Roboto-Bold"]
                })
        }

        // A failed backup (until a later one succeeds), or else the reminder to set backups up.
        Loader {
            id: backupBanner

            objectName: "backup_banner"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: clockBanner.bottom
            anchors.leftMargin: root.margin
            anchors.rightMargin: root.margin
            anchors.topMargin: active ? 6 : 0
            active: root.app.backups.failure.length > 0 || root.app.backups.reminder
            height: active ? implicitHeight : 0

            Component.onCompleted: setSource("BackupBanner.qml", {
                    "app": root.app,
                    "fontFamily": root.fonts["Roboto"],
                    "boldFontFamily": root.fonts["Roboto-Bold"]
                })
        }

        // A sync pass that failed (until one succeeds), or else the shared folder's files that
        // could not be read; each can be put away.
        Loader {
            id: syncBanner

            objectName: "sync_banner"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: backupBanner.bottom
            anchors.leftMargin: root.margin
            anchors.rightMargin: root.margin
            anchors.topMargin: active ? 6 : 0
            active: root.app.sync.failure.length > 0 || root.app.sync.unreadableText.length > 0
            height: active ? implicitHeight : 0

            Component.onCompleted: setSource("SyncBanner.qml", {
                    "app": root.app,
                    "fontFamily": root.fonts["Roboto"],
                    "boldFontFamily": root.fonts["Roboto-Bold"]
                })
        }

        Item {
            id: listHeader

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: syncBanner.bottom
            anchors.topMargin: 6
            anchors.leftMargin: root.margin + 4
            anchors.rightMargin: root.margin + 4
            height: 36

            // The search stands where the list's title stood: its hint names the list.
            SearchField {
                id: searchField

                anchors.left: parent.left
                anchors.leftMargin: -4
                anchors.right: sortButton.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                height: parent.height
                app: root.app
                controller: root.controller
                iconFont: root.iconFont
                focusHome: root.focusHome
                list: accountsList
            }
            IconButton {
                id: sortButton

                objectName: "sort_button"
                look: colors
                anchors.right: countBadge.left
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 36
                implicitHeight: 36
                glyph: "\uF4BA"
                fontFamily: root.iconFont
                glyphColor: colors.secondaryGlyph
                glyphSize: 22
                Accessible.name: texts.t("main.sort")
                onClicked: sortMenu.open()

                // Built on its first use.
                Loader {
                    id: sortMenu

                    function open() {
                        if (!item)
                            setSource("SortMenu.qml", {
                                    "app": root.app,
                                    "controller": root.controller
                                });
                        item.open(); // qmllint disable type
                    }

                    anchors.fill: parent
                }
            }
            Rectangle {
                id: countBadge

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(24, countText.implicitWidth + 14)
                height: 22
                radius: 11
                color: colors.badge
                visible: accountsList.count > 0

                Text {
                    id: countText

                    anchors.centerIn: parent
                    text: accountsList.count
                    font.family: root.fonts["Roboto-Bold"]
                    font.pixelSize: 12
                    color: colors.primaryDark
                    Accessible.ignored: true
                }
            }
        }

        // The groups as filters, "All" first; only when some account is in a group.
        Flickable {
            id: groupBar

            objectName: "group_bar"
            readonly property var names: root.app.groups.names

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: listHeader.bottom
            anchors.leftMargin: root.margin
            anchors.rightMargin: root.margin
            anchors.topMargin: visible ? 6 : 0
            visible: names.length > 0
            height: visible ? 34 : 0
            contentWidth: groupRow.width
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Accessible.role: Accessible.Grouping
            Accessible.name: texts.t("main.groups")

            Row {
                id: groupRow

                spacing: 6

                Repeater {
                    // "All" (the empty filter) first.
                    model: groupBar.visible ? [""].concat(groupBar.names) : [] // qmllint disable type

                    // qmllint disable unqualified
                    delegate: T.AbstractButton {
                        id: chip

                        required property string modelData

                        readonly property bool chosen: root.controller.group_filter === modelData

                        objectName: "group_chip_" + (modelData.length > 0 ? modelData : "all")
                        height: 30
                        leftPadding: 12
                        rightPadding: 12
                        implicitWidth: chipText.implicitWidth + leftPadding + rightPadding
                        text: modelData.length > 0 ? modelData : texts.t("main.all_groups")
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: text
                        Accessible.checkable: true
                        Accessible.checked: chosen
                        Accessible.onPressAction: chip.clicked()
                        onClicked: root.controller.group_filter = modelData
                        onActiveFocusChanged: if (activeFocus)
                            groupBar.contentX = Math.max(0, Math.min(x, groupBar.contentWidth - groupBar.width))

                        background: Rectangle {
                            radius: height / 2
                            color: chip.chosen ? colors.primary : chip.down ? colors.surfaceTint : colors.surface
                            border.color: chip.visualFocus ? colors.text : colors.cardBorder
                            border.width: chip.visualFocus ? 2 : 1
                        }
                        Text {
                            id: chipText

                            anchors.centerIn: parent
                            text: chip.text
                            font.family: root.fonts["Roboto"]
                            font.pixelSize: 14
                            color: chip.chosen ? colors.textOnPrimary : colors.text
                            Accessible.ignored: true
                        }
                    }
                    // qmllint enable unqualified
                }
            }
        }

        Rectangle {
            id: listFrame

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: groupBar.bottom
            anchors.bottom: parent.bottom
            color: colors.surface

            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                height: 1
                color: colors.cardBorder
            }

            ListView {
                id: accountsList

                objectName: "accounts_list_box"
                anchors.fill: parent
                anchors.topMargin: 1
                clip: true
                reuseItems: true
                // The rows just out of sight (the toolkit's 320 pixels) are made once the first
                // frame is on the screen: made at once, they would be built and drawn while the
                // display server puts up that frame, and hold it up.
                cacheBuffer: root.app.first_frame_shown ? 320 : 0
                boundsBehavior: Flickable.StopAtBounds
                model: root.controller.accounts_model
                Accessible.role: Accessible.List
                Accessible.name: texts.t("main.accounts")

                T.ScrollBar.vertical: ThinScrollBar {
                }

                // The delegate uses this file's ids, which qmllint in Qt 6.4 reports as
                // unqualified access: that version cannot mark a component as bound to its file.
                // qmllint disable unqualified
                delegate: AccountRow {
                    required property int index

                    objectName: "account_row_" + index
                    // Read by a screen reader in the order of the rows, not of their making.
                    ReadingOrder.index: index
                    width: ListView.view.width
                    look: colors
                    iconFont: root.iconFont
                    textFont: root.fonts["Roboto"]
                    editName: texts.t("row.edit")
                    deleteName: texts.t("row.delete")
                    moreName: texts.t("row.more")
                    favoriteName: texts.t("row.favorite")
                    onFavoriteClicked: root.controller.toggle_favorite(index)
                    movable: root.controller.can_move
                    onDropped: sceneY => {
                        const at = ListView.view.mapFromItem(null, 0, sceneY);
                        const target = ListView.view.indexAt(0, at.y + ListView.view.contentY);
                        if (target >= 0)
                            root.controller.move_row(index, target);
                    }
                    onSelectClicked: root.controller.select_row(index)
                    onEditClicked: root.controller.edit_row(index)
                    onEditAhead: root.editorAhead()
                    onDeleteClicked: root.controller.delete_row(index)
                    onMoreClicked: button => exportMenu.openRowActions(index, button)
                    // A pooled row waits for reuse: hidden, so neither a screen reader nor a
                    // click can reach the account it showed before.
                    ListView.onPooled: visible = false
                    ListView.onReused: visible = true
                }
                // qmllint enable unqualified
            }

            // Built the first time the accounts file could not be read, and kept from then on.
            Loader {
                id: loadErrorBanner

                readonly property bool wanted: root.controller.load_error.length > 0

                function buildWhenWanted() {
                    if (!wanted || active)
                        return;
                    setSource("LoadErrorBanner.qml", {
                            "app": root.app,
                            "controller": root.controller,
                            "fontFamily": Qt.binding(() => root.fonts["Roboto"]),
                            "boldFontFamily": Qt.binding(() => root.fonts["Roboto-Bold"])
                        });
                    active = true;
                }

                objectName: "load_error_banner"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: root.margin
                visible: wanted
                active: false
                onWantedChanged: buildWhenWanted()
                Component.onCompleted: buildWhenWanted()
            }

            DeferredLoader {
                id: emptyState

                objectName: "empty_state"
                anchors.centerIn: parent
                width: Math.min(parent.width - 2 * root.margin, 320)
                // A file that could not be read is not an empty list: the banner says so instead.
                visible: root.controller.accounts_model.total === 0 && root.controller.load_error.length === 0
                app: root.app
                needed: visible

                // The part uses this file's ids, which qmllint in Qt 6.4 reports as unqualified
                // access: that version cannot mark a component as bound to its file.
                // qmllint disable unqualified
                sourceComponent: Column {
                    spacing: 10

                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 76
                        height: 76
                        radius: 38
                        color: colors.surfaceTint

                        Text {
                            anchors.centerIn: parent
                            text: "\uF30B"
                            font.family: root.iconFont
                            font.pixelSize: 40
                            color: colors.primary
                            Accessible.ignored: true
                        }
                    }
                    Text {
                        width: parent.width
                        text: texts.t("main.empty_title")
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.family: root.fonts["Roboto-Bold"]
                        font.pixelSize: 18
                        color: colors.text
                    }
                    Text {
                        width: parent.width
                        text: texts.t("main.empty_body")
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        font.family: root.fonts["Roboto"]
                        font.pixelSize: 14
                        color: colors.mutedText
                    }
                }
                // qmllint enable unqualified
            }

            Text {
                objectName: "no_matches_label"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 32
                visible: root.controller.accounts_model.filtered && root.controller.accounts_model.count === 0
                text: root.controller.no_matches_text
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.family: root.fonts["Roboto"]
                font.pixelSize: 16
                color: colors.mutedText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // Ctrl+V on the main screen: an image on the clipboard is scanned, an otpauth text is a link.
    // (The linter of Qt 6.4 does not know the StandardKey enumeration that QtQuick registers.)
    Shortcut {
        sequences: [StandardKey.Paste] // qmllint disable unqualified
        enabled: root.app.sm.current === "main" && !root.app.lock.locked
        onActivated: root.app.intake.paste_from_clipboard()
    }

    // The file chooser of the import button, loaded on its first use.
    Loader {
        id: importDialog

        objectName: "import_dialog_loader"
        onLoaded: item.open() // qmllint disable type
    }

    // A key the window did not use while this screen shows; true when it started a search.
    function typeToSearch(event) {
        return shortcuts.typeToSearch(event);
    }

    DeferredLoader {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: root.margin
        app: root.app
        needed: root.controller.undo.active

        Component.onCompleted: setSource("UndoBar.qml", {
                "app": root.app,
                "undo": root.controller.undo,
                "focusHome": root.focusHome
            })
        onLoaded: item.undone.connect(shortcuts.showSelectedRow) // qmllint disable type
    }

    Shortcuts {
        id: shortcuts

        app: root.app
        controller: root.controller
        searchField: searchField
        list: accountsList
        onMoreActionsRequested: {
            const row = root.controller.accounts_model.selected_row;
            if (row < 0)
                return;
            accountsList.positionViewAtIndex(row, ListView.Contain);
            const item = accountsList.itemAtIndex(row) as AccountRow;
            if (item)
                exportMenu.openRowActions(row, item.moreActionsButton);
        }
    }

    // Popup types by file, each loaded on its first request rather than with the screen.
    property var popupComponents: ({})
    function openPopup(file, properties) {
        let component = root.popupComponents[file];
        if (!component) {
            component = Qt.createComponent(file);
            root.popupComponents[file] = component;
        }
        component.createObject(root.overlay, properties).open();
    }

    // Each request opens a popup of its own, on top of any still open.
    Connections {
        target: root.controller

        // A new or imported record: its row comes into view.
        function onSelectionShowRequested() {
            shortcuts.showSelectedRow();
        }
        function onCopyFeedbackRequested(message) {
            root.openPopup("FeedbackPopup.qml", {
                    "objectName": "copy_feedback_popup",
                    "takesKeys": false,
                    "message": message,
                    "fontFamily": root.fonts["Roboto"],
                    "fontSize": 16,
                    "wrapWidth": 200,
                    "width": 200,
                    "height": 100,
                    "closeAfter": 1000
                });
        }
        function onExportFeedbackRequested(message) {
            // Fixed sizes, narrowed only where the window itself is narrower. The title is the
            // system's own fixed text, the same in every language.
            root.openPopup("FeedbackPopup.qml", {
                    "objectName": "export_feedback_popup",
                    "title": root.controller.export_feedback_title,
                    "message": message,
                    "fontSize": 12,
                    "wrapWidth": Math.min(280, root.width - 40),
                    "width": Math.min(380, root.width - 16),
                    "height": 160,
                    "closeAfter": 3000
                });
        }
        function onSaveErrorRequested(title, message) {
            root.openPopup("FeedbackPopup.qml", {
                    "objectName": "save_error_popup",
                    "title": title,
                    "message": message,
                    "fontSize": 14,
                    "wrapWidth": Math.min(280, root.width - 64),
                    "width": Math.min(320, root.width - 32),
                    "height": 150,
                    "closeAfter": 5000
                });
        }
        function onNoticeRequested(title, message) {
            root.openPopup("FeedbackPopup.qml", {
                    "objectName": "restore_popup",
                    "title": title,
                    "message": message,
                    "fontSize": 14,
                    "wrapWidth": Math.min(280, root.width - 64),
                    "width": Math.min(320, root.width - 32),
                    "height": 150,
                    "closeAfter": 5000
                });
        }
        function onDonationsRequested(url) {
            root.openPopup("SupportPopup.qml", {
                    "objectName": "support_popup",
                    "controller": root.controller,
                    "iconFont": root.iconFont
                });
        }
    }
}
