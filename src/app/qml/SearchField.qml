// The search field of the main screen: the account list narrows to what is typed here.
import QtQuick
import QtQuick.Templates as T
import Vorlix

// The template with our own background and hint, not a style's field: it is on the first frame,
// which loads no style.
T.TextField {
    id: field

    required property OTPApp app
    required property MainScreen controller
    property string iconFont
    // Where keyboard focus goes when Escape leaves the field.
    property Item focusHome: null
    // The list it narrows: a new search starts at its top.
    property ListView list: null

    // Text typed while the main screen had the keyboard starts the search.
    function startWith(typed) {
        field.forceActiveFocus();
        field.insert(field.cursorPosition, typed);
    }

    objectName: "search_field"
    implicitWidth: implicitBackgroundWidth + leftInset + rightInset || Math.max(contentWidth, placeholder.implicitWidth) + leftPadding + rightPadding
    implicitHeight: 36
    padding: 6
    leftPadding: 38
    rightPadding: clearButton.visible ? 40 : 12
    text: field.controller.search_text
    onTextChanged: {
        if (field.text === field.controller.search_text)
            return;
        field.controller.search_text = field.text;
        if (field.list)
            field.list.positionViewAtBeginning();
    }
    placeholderText: texts.t("main.search_hint")
    placeholderTextColor: colors.mutedText
    color: colors.text
    selectionColor: colors.primary
    selectedTextColor: colors.textOnPrimary
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    inputMethodHints: Qt.ImhNoPredictiveText
    Accessible.name: texts.t("main.search")

    // The field keeps its own copy for selected text; with none, Ctrl+C copies a code as Enter
    // does here.
    Keys.onPressed: event => {
        if (event.matches(StandardKey.Copy) && field.selectedText.length === 0) {
            field.controller.copy_selected_or_first();
            event.accepted = true;
        }
    }
    Keys.onEscapePressed: event => {
        field.clear();
        if (field.focusHome)
            field.focusHome.forceActiveFocus();
        event.accepted = true;
    }

    Colors {
        id: colors
    }
    Texts {
        id: texts

        app: field.app
    }

    Text {
        id: placeholder

        x: field.leftPadding
        y: field.topPadding
        width: field.width - (field.leftPadding + field.rightPadding)
        height: field.height - (field.topPadding + field.bottomPadding)
        text: field.placeholderText
        font: field.font
        color: field.placeholderTextColor
        verticalAlignment: field.verticalAlignment
        visible: !field.length && !field.preeditText && (!field.activeFocus || field.horizontalAlignment !== Qt.AlignHCenter)
        elide: Text.ElideRight
        renderType: field.renderType
    }

    background: Rectangle {
        radius: 10
        color: colors.surface
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? colors.primary : colors.cardBorder
    }

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: "\uF349"
        font.family: field.iconFont
        font.pixelSize: 20
        color: colors.mutedText
        Accessible.ignored: true
    }

    DeferredLoader {
        id: clearButton

        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        visible: field.text.length > 0
        app: field.app
        needed: visible

        // The button uses this file's ids, which qmllint in Qt 6.4 reports as unqualified access:
        // that version cannot mark a component as bound to its file.
        // qmllint disable unqualified
        sourceComponent: IconButton {
            look: colors
            objectName: "search_clear_button"
            glyph: "\uF156"
            fontFamily: field.iconFont
            glyphColor: colors.mutedText
            glyphSize: 18
            Accessible.name: texts.t("main.search_clear")
            onClicked: {
                field.clear();
                field.forceActiveFocus();
            }
        }
        // qmllint enable unqualified
    }
}
