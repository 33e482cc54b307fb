// The account editor: a header with the mode's title, the five labelled inputs with copy and
// paste beside each, the icon, the status line, and cancel and save at the bottom.
import QtQuick
import QtQuick.Templates as T
import Vorlix

// Its controls are templates that draw themselves, placed with anchors and positioners: a first
// opening loads no style and no layout module, and comes as quickly as a screen switch.
Item {
    id: root

    required property OTPApp app
    required property AddAccountScreen controller
    // Where keyboard focus goes when the editor is left (the window's content).
    property Item focusHome: null
    // Registered font families by name (a map, read loosely).
    readonly property var fonts: app.fonts

    readonly property bool isCurrent: app.sm.current === "add_account"
    // Narrow windows give the inputs the room of slimmer copy and paste controls.
    readonly property bool narrow: width < 380
    // The five inputs in form order.
    property Component duplicateComponent: null
    readonly property var inputs: [nameField.input, issuerField.input, secretField.input, digitsField.input, periodField.input]

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: root.app
    }

    function inputById(inputId) {
        return root.inputs.find(input => input.objectName === inputId) || null;
    }

    // Scrolls the form so that a focused input and its label are in view.
    function ensureVisible(item) {
        const top = item.mapToItem(flick.contentItem, 0, 0).y - 28;
        const bottom = top + 28 + item.height + 12;
        const maxY = Math.max(0, flick.contentHeight - flick.height);
        if (top < flick.contentY)
            flick.contentY = Math.max(0, top);
        else if (bottom > flick.contentY + flick.height)
            flick.contentY = Math.min(maxY, bottom - flick.height);
    }

    function askDuplicate(question) {
        // Loaded on its first use, not with the editor.
        if (!root.duplicateComponent)
            root.duplicateComponent = Qt.createComponent("DuplicatePopup.qml");
        root.duplicateComponent.createObject(T.Overlay.overlay, {
                "app": root.app,
                "controller": root.controller,
                "question": question
            }).open(); // qmllint disable type
    }

    property Component iconChooserComponent: null
    function chooseIcon() {
        // Loaded on its first use, not with the editor.
        if (!root.iconChooserComponent)
            root.iconChooserComponent = Qt.createComponent("IconChooserPopup.qml");
        root.iconChooserComponent.createObject(T.Overlay.overlay, {
                "app": root.app,
                "controller": root.controller
            }).open(); // qmllint disable type
    }

    function save() {
        // A word still being composed belongs to the form. (Qt 6.4's type information gives
        // Qt.inputMethod as a plain object, so qmllint cannot see commit().)
        Qt.inputMethod.commit(); // qmllint disable type
        root.controller.on_save_account();
    }

    function comeIntoView() {
        flick.contentY = 0;
        // On a desktop the name is ready for typing; a phone waits for a touch.
        if (!root.app.is_android)
            nameField.input.forceActiveFocus();
    }

    // Built on its first showing, the editor starts out current.
    Component.onCompleted: {
        if (isCurrent)
            comeIntoView();
    }
    onIsCurrentChanged: {
        if (isCurrent) {
            comeIntoView();
        } else if (root.inputs.some(input => input.activeFocus)) {
            // Keys typed on the other screen must not land in a hidden input.
            if (root.focusHome)
                root.focusHome.forceActiveFocus();
            else if (root.parent)
                root.parent.forceActiveFocus();
        }
    }

    Connections {
        target: root.controller

        function onCursorRequested(inputId, position) {
            const input = root.inputById(inputId);
            if (input)
                input.cursorPosition = position;
        }
        function onDuplicateQuestionRequested(question) {
            root.askDuplicate(question);
        }
    }

    // One tooltip for the glyph buttons, shown above the one under the pointer.
    function hoverTip(button, tip) {
        if (button.hovered) {
            toolTip.text = tip;
            toolTip.owner = button;
        } else if (toolTip.owner === button) {
            toolTip.owner = null;
        }
    }

    T.ToolTip {
        id: toolTip

        property Item owner: null

        parent: toolTip.owner ?? root
        x: (parent.width - implicitWidth) / 2
        y: -implicitHeight - 3
        implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset, implicitContentWidth + leftPadding + rightPadding)
        implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset, implicitContentHeight + topPadding + bottomPadding)
        margins: 6
        padding: 6
        delay: 600
        visible: toolTip.owner !== null && toolTip.text !== ""
        closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

        contentItem: Text {
            text: toolTip.text
            font.family: root.fonts["Roboto"]
            font.pixelSize: 13
            wrapMode: Text.Wrap
            color: colors.text
        }
        background: Rectangle {
            radius: 4
            color: colors.surface
            border.color: colors.popupBorder
        }
    }

    // The two components below use this file's ids, which qmllint in Qt 6.4 reports as
    // unqualified access: that version cannot mark a component as bound to its file.
    // qmllint disable unqualified

    // A glyph-only button of the icon font on a plain background.
    component IconButton: PlainButton {
        id: iconButton

        property color glyphColor: colors.primary
        property color hoverColor: colors.hover
        property color pressColor: colors.pressed
        // What the shared tooltip says while the pointer is on the button.
        property string tip

        implicitWidth: root.narrow ? 36 : 40
        implicitHeight: 44
        padding: 0
        horizontalPadding: 2
        focusPolicy: Qt.NoFocus
        font.family: root.fonts["Icons"]
        font.pixelSize: 22
        onHoveredChanged: root.hoverTip(iconButton, iconButton.tip)

        contentItem: Text {
            text: iconButton.text
            font: iconButton.font
            color: iconButton.glyphColor
            Accessible.ignored: true
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: 6
            color: iconButton.down ? iconButton.pressColor : (iconButton.hovered ? iconButton.hoverColor : colors.transparent)
        }
    }

    // A labelled input without copy and paste controls (the groups, the note, the counter).
    component PlainField: Column {
        id: plainField

        required property string inputId
        required property string label
        required property string value
        property string placeholder
        property alias inputMethodHints: plainInput.inputMethodHints

        signal edited(string text)

        spacing: 4

        T.Label {
            width: plainField.width
            text: plainField.label
            color: colors.mutedText
            font.family: root.fonts["Roboto"]
            font.pixelSize: 13
            font.bold: true
            elide: Text.ElideRight
            Accessible.ignored: true
        }
        PlainTextField {
            id: plainInput

            objectName: plainField.inputId
            width: plainField.width
            implicitHeight: 44
            radius: 6
            leftPadding: root.narrow ? 10 : 12
            rightPadding: root.narrow ? 10 : 12
            text: plainField.value
            placeholderText: plainField.placeholder
            font.family: root.fonts["Roboto"]
            font.pixelSize: 16
            selectByMouse: true
            Accessible.name: plainField.label
            onTextEdited: plainField.edited(text)
            onActiveFocusChanged: {
                if (activeFocus)
                    root.ensureVisible(plainInput);
            }
        }
    }

    // One choice among a few, as a row of buttons read as radio buttons: [value, label] pairs.
    component ChoiceRow: Column {
        id: choice

        required property string label
        required property string name
        required property var options
        required property string value

        signal chosen(string value)

        spacing: 4

        T.Label {
            width: choice.width
            text: choice.label
            color: colors.mutedText
            font.family: root.fonts["Roboto"]
            font.pixelSize: 13
            font.bold: true
            Accessible.ignored: true
        }
        Row {
            spacing: 6

            Repeater {
                model: choice.options

                PlainButton {
                    id: option

                    required property var modelData

                    objectName: choice.name + "_" + modelData[0]
                    height: 36
                    text: modelData[1]
                    font.family: root.fonts["Roboto"]
                    font.pixelSize: 14
                    checkable: true
                    checked: choice.value === modelData[0]
                    Accessible.role: Accessible.RadioButton
                    Accessible.description: choice.label
                    onClicked: choice.chosen(modelData[0])

                    background: Rectangle {
                        radius: 6
                        color: option.checked ? colors.surfaceTint : colors.surface
                        border.width: option.visualFocus ? 2 : 1
                        border.color: option.checked || option.visualFocus ? colors.primary : colors.inputBorder
                    }
                    contentItem: Text {
                        text: option.text
                        font: option.font
                        color: colors.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    // One labelled form row: the label above, the input with its copy and paste controls.
    component FormField: Column {
        id: field

        required property string inputId
        required property string label
        required property string accessibleName
        // The names of the field's copy and paste controls ("Copy name", "Paste name").
        required property string copyName
        required property string pasteName
        required property string value
        property string placeholder
        property alias input: textField
        property alias inputMethodHints: textField.inputMethodHints
        property string fontFamily: root.fonts["Roboto"]
        property int fontPixelSize: 16

        signal edited(string text)
        signal accepted

        spacing: 4

        T.Label {
            width: field.width
            text: field.label
            color: colors.mutedText
            font.family: root.fonts["Roboto"]
            font.pixelSize: 13
            font.bold: true
            elide: Text.ElideRight
            // The input itself carries this name for a screen reader.
            Accessible.ignored: true
        }

        Row {
            spacing: root.narrow ? 0 : 2

            PlainTextField {
                id: textField

                objectName: field.inputId
                // The input takes what its copy and paste controls leave.
                width: Math.max(80, field.width - copyButton.width - pasteButton.width - 2 * parent.spacing)
                implicitHeight: 44
                radius: 6
                leftPadding: root.narrow ? 10 : 12
                rightPadding: root.narrow ? 10 : 12
                text: field.value
                placeholderText: field.placeholder
                font.family: field.fontFamily
                font.pixelSize: field.fontPixelSize
                selectByMouse: true
                Accessible.name: field.accessibleName
                onTextEdited: field.edited(text)
                onAccepted: field.accepted()
                onActiveFocusChanged: {
                    if (activeFocus)
                        root.ensureVisible(textField);
                }
            }
            IconButton {
                id: copyButton

                objectName: field.inputId.replace("_input", "_copy_button")
                text: "\uF18F"
                Accessible.name: field.copyName
                Accessible.description: texts.t("editor.copy")
                tip: texts.t("editor.copy")
                onClicked: {
                    Qt.inputMethod.commit(); // qmllint disable type
                    root.controller.copy_text_to_clipboard(field.inputId);
                }
            }
            IconButton {
                id: pasteButton

                objectName: field.inputId.replace("_input", "_paste_button")
                text: "\uF192"
                Accessible.name: field.pasteName
                Accessible.description: texts.t("editor.paste")
                tip: texts.t("editor.paste")
                onClicked: root.controller.paste_text_from_clipboard(field.inputId)
            }
        }
    }

    // qmllint enable unqualified
    Rectangle {
        anchors.fill: parent
        color: colors.windowBackground
    }

    Rectangle {
        id: header

        objectName: "editor_header"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 56
        color: colors.primary

        IconButton {
            id: backButton

            objectName: "back_button"
            anchors.left: parent.left
            anchors.leftMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 44
            text: "\uF04D"
            glyphColor: colors.textOnPrimary
            hoverColor: colors.hoverOnPrimaryLight
            pressColor: colors.pressOnPrimaryLight
            Accessible.name: texts.t("editor.back")
            tip: texts.t("editor.cancel")
            onClicked: root.controller.on_cancel()
        }
        T.Label {
            objectName: "editor_title"
            anchors.left: backButton.right
            anchors.right: parent.right
            anchors.leftMargin: 8
            anchors.rightMargin: 56
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            color: colors.textOnPrimary
            font.family: root.fonts["Roboto"]
            font.pixelSize: 20
            font.bold: true
            Accessible.role: Accessible.Heading
            Accessible.description: texts.t("editor.title_description")
            text: {
                switch (root.controller.mode) {
                case "edit":
                    return texts.t("editor.title_edit");
                case "link":
                    return texts.t("editor.title_link");
                default:
                    return texts.t("editor.title_new");
                }
            }
        }
    }

    Flickable {
        id: flick

        objectName: "editor_scroll"
        anchors.top: header.bottom
        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        contentWidth: width
        contentHeight: form.height + 32
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height
        // A window that shrinks for the on-screen keyboard keeps the focused input in view.
        onHeightChanged: {
            const focused = root.inputs.find(input => input.activeFocus);
            if (focused)
                root.ensureVisible(focused);
        }
        T.ScrollBar.vertical: ThinScrollBar {
            policy: flick.contentHeight > flick.height ? T.ScrollBar.AsNeeded : T.ScrollBar.AlwaysOff
        }

        Column {
            id: form

            x: 16
            y: 16
            width: flick.width - 32
            spacing: 14

            // The record was changed or deleted elsewhere while it was being edited.
            Text {
                objectName: "changed_elsewhere_notice"
                width: form.width
                visible: root.controller.changed_elsewhere.length > 0
                text: root.controller.changed_elsewhere === "deleted" ? texts.t("editor.deleted_elsewhere") : texts.t("editor.changed_elsewhere")
                wrapMode: Text.Wrap
                font.family: root.fonts["Roboto"]
                font.pixelSize: 15
                color: colors.text
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            FormField {
                id: nameField

                width: form.width
                inputId: "name_input"
                label: texts.t("editor.name")
                accessibleName: texts.t("editor.name_input")
                copyName: texts.t("editor.copy_name")
                pasteName: texts.t("editor.paste_name")
                value: root.controller.name_text
                placeholder: texts.t("editor.name_hint")
                onEdited: text => root.controller.name_text = text
                onAccepted: issuerField.input.forceActiveFocus()
            }
            FormField {
                id: issuerField

                width: form.width
                inputId: "issuer_input"
                label: texts.t("editor.issuer")
                accessibleName: texts.t("editor.issuer_input")
                copyName: texts.t("editor.copy_issuer")
                pasteName: texts.t("editor.paste_issuer")
                value: root.controller.issuer_text
                placeholder: texts.t("editor.issuer_hint")
                onEdited: text => root.controller.issuer_text = text
                onAccepted: secretField.input.forceActiveFocus()
            }
            FormField {
                id: secretField

                width: form.width
                inputId: "secret_input"
                label: texts.t("editor.secret")
                accessibleName: texts.t("editor.secret_input")
                copyName: texts.t("editor.copy_secret")
                pasteName: texts.t("editor.paste_secret")
                value: root.controller.secret_text
                placeholder: texts.t("editor.secret_hint")
                // The linter of Qt 6.4 cannot resolve the QFont and QColor of the controller's
                // properties while the module does not declare its dependency on QtQuick.
                fontFamily: root.controller.mono_font.family // qmllint disable type
                fontPixelSize: 15
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhPreferUppercase | Qt.ImhNoAutoUppercase
                onEdited: text => root.controller.secret_text = text
                onAccepted: digitsField.input.forceActiveFocus()
            }
            FormField {
                id: digitsField

                width: form.width
                // A Steam code always has 5 characters and 30 seconds.
                enabled: root.controller.type_text !== "steam"
                inputId: "digits_input"
                label: texts.t("editor.digits")
                accessibleName: texts.t("editor.digits_input")
                copyName: texts.t("editor.copy_digits")
                pasteName: texts.t("editor.paste_digits")
                value: root.controller.digits_text
                placeholder: texts.t("editor.digits_hint")
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                onEdited: text => root.controller.digits_text = text
                onAccepted: periodField.input.forceActiveFocus()
            }
            FormField {
                id: periodField

                width: form.width
                enabled: root.controller.type_text !== "steam"
                inputId: "period_input"
                label: texts.t("editor.period")
                accessibleName: texts.t("editor.period_input")
                copyName: texts.t("editor.copy_period")
                pasteName: texts.t("editor.paste_period")
                value: root.controller.period_text
                placeholder: texts.t("editor.period_hint")
                inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                onEdited: text => root.controller.period_text = text
                // The last input: Enter saves.
                onAccepted: root.save()
            }
            PlainField {
                width: form.width
                inputId: "groups_input"
                label: texts.t("editor.groups")
                value: root.controller.groups_text
                placeholder: texts.t("editor.groups_hint")
                onEdited: text => root.controller.groups_text = text
            }
            PlainField {
                width: form.width
                inputId: "note_input"
                label: texts.t("editor.note")
                value: root.controller.note_text
                onEdited: text => root.controller.note_text = text
            }
            PlainButton {
                id: advancedButton

                objectName: "advanced_button"
                // Closed unless the record is of another kind than a time-based SHA1 one.
                property bool open: false

                height: 36
                text: (open ? "\u25BE " : "\u25B8 ") + texts.t("editor.advanced")
                font.family: root.fonts["Roboto"]
                font.pixelSize: 14
                font.bold: true
                Accessible.name: texts.t("editor.advanced")
                Accessible.role: Accessible.Button
                Accessible.checkable: true
                Accessible.checked: open
                onClicked: open = !open

                function openForKind() {
                    open = root.controller.type_text !== "totp" || root.controller.algorithm_text !== "SHA1";
                }

                // The view may be made after the form was filled.
                Component.onCompleted: openForKind()

                Connections {
                    target: root.controller
                    function onFormLoaded() {
                        advancedButton.openForKind();
                    }
                }

                background: Rectangle {
                    radius: 6
                    color: advancedButton.down ? colors.pressed : colors.transparent
                    border.width: advancedButton.visualFocus ? 2 : 0
                    border.color: colors.primary
                }
                contentItem: Text {
                    text: advancedButton.text
                    font: advancedButton.font
                    color: colors.primary
                    verticalAlignment: Text.AlignVCenter
                    Accessible.ignored: true
                }
            }
            Column {
                objectName: "advanced_fields"
                width: form.width
                spacing: 14
                visible: advancedButton.open

                ChoiceRow {
                    width: form.width
                    name: "type"
                    label: texts.t("editor.type")
                    options: [["totp", texts.t("editor.type_totp")], ["hotp", texts.t("editor.type_hotp")], ["steam", texts.t("editor.type_steam")]]
                    value: root.controller.type_text
                    onChosen: v => root.controller.type_text = v
                }
                ChoiceRow {
                    width: form.width
                    name: "algorithm"
                    // Steam codes are always HMAC-SHA1.
                    enabled: root.controller.type_text !== "steam"
                    label: texts.t("editor.algorithm")
                    options: [["SHA1", "SHA-1"], ["SHA256", "SHA-256"], ["SHA512", "SHA-512"]]
                    value: root.controller.algorithm_text
                    onChosen: v => root.controller.algorithm_text = v
                }
                PlainField {
                    width: form.width
                    visible: root.controller.type_text === "hotp"
                    inputId: "counter_input"
                    label: texts.t("editor.counter")
                    value: root.controller.counter_text
                    placeholder: "0"
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                    onEdited: text => root.controller.counter_text = text
                }
            }
            // The account's icon: the one found for the issuer unless one is chosen or none is.
            Item {
                id: iconRow

                readonly property string shown: BrandIcons.iconFor(root.controller.icon_choice, root.controller.issuer_text, root.controller.name_text)

                objectName: "icon_row"
                width: form.width
                height: 40

                BrandChip {
                    objectName: "icon_preview"
                    anchors.verticalCenter: parent.verticalCenter
                    look: colors
                    slug: iconRow.shown
                    letter: BrandIcons.initial(root.controller.issuer_text, root.controller.name_text)
                    textFont: root.fonts["Roboto"]
                }
                BannerButton {
                    objectName: "choose_icon_button"
                    x: 48
                    width: Math.round((iconRow.width - 56) / 2)
                    fontFamily: root.fonts["Roboto-Bold"]
                    text: texts.t("editor.choose_icon")
                    Accessible.description: iconRow.shown.length > 0 ? BrandIcons.title(iconRow.shown) : texts.t("editor.no_icon")
                    onClicked: root.chooseIcon()
                    onActiveFocusChanged: if (activeFocus)
                        root.ensureVisible(iconRow)
                }
                BannerButton {
                    objectName: "no_icon_button"
                    x: Math.round(56 + (iconRow.width - 56) / 2)
                    width: iconRow.width - x
                    fontFamily: root.fonts["Roboto-Bold"]
                    text: texts.t("editor.no_icon")
                    onClicked: root.controller.icon_choice = "none"
                    onActiveFocusChanged: if (activeFocus)
                        root.ensureVisible(iconRow)
                }
            }
            T.Label {
                objectName: "status_label"
                width: form.width
                topPadding: 2
                visible: text !== ""
                text: root.controller.status_text
                color: colors.fixed(root.controller.status_color) // qmllint disable type
                wrapMode: Text.Wrap
                font.family: root.fonts["Roboto"]
                font.pixelSize: 15
                Accessible.description: texts.t("editor.status")
            }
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

        Item {
            id: actions

            // Cancel and save share the row equally, their edges on whole pixels.
            readonly property real half: (width - 12) / 2

            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            anchors.topMargin: 12
            anchors.bottomMargin: 12

            PlainButton {
                id: cancelButton

                objectName: "cancel_button"
                width: Math.round(actions.half)
                height: actions.height
                text: texts.t("editor.cancel")
                font.family: root.fonts["Roboto"]
                font.pixelSize: 16
                onClicked: root.controller.on_cancel()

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
                id: saveButton

                objectName: "save_button"
                x: Math.round(actions.half + 12)
                width: Math.round(actions.width) - x
                height: actions.height
                text: root.controller.save_glyph
                font.family: root.fonts["Icons"]
                font.pixelSize: 22
                Accessible.name: texts.t("editor.save")
                onClicked: root.save()

                // The glyph and the word, centred together.
                contentItem: Item {
                    // Whole pixels, as a layout would place them: the text stays as crisp.
                    Row {
                        x: Math.round((parent.width - width) / 2)
                        height: parent.height
                        spacing: 8

                        Text {
                            width: Math.ceil(implicitWidth)
                            height: Math.ceil(implicitHeight)
                            y: Math.round((parent.height - height) / 2)
                            text: saveButton.text
                            font: saveButton.font
                            color: colors.textOnPrimary
                            Accessible.ignored: true
                        }
                        Text {
                            width: Math.ceil(implicitWidth)
                            height: Math.ceil(implicitHeight)
                            y: Math.round((parent.height - height) / 2)
                            text: texts.t("editor.save")
                            font.family: root.fonts["Roboto"]
                            font.pixelSize: 16
                            font.bold: true
                            color: colors.textOnPrimary
                            Accessible.ignored: true
                        }
                    }
                }
                background: Rectangle {
                    radius: 8
                    color: saveButton.down ? colors.primaryDark : colors.primary
                    border.width: saveButton.visualFocus ? 2 : 0
                    border.color: colors.text
                }
            }
        }
    }
}
