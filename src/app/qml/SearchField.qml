// The search field of the main screen: the account list narrows to what is typed here.
import QtQuick
import QtQuick.Controls.Basic
import Vorlix

TextField {
    id: field

    required property OTPApp app
    required property MainScreen controller
    property string iconFont
    // Where keyboard focus goes when Escape leaves the field.
    property Item focusHome: null
    // The list it narrows: a new search starts at its top.
    property ListView list: null

    readonly property color frameColor: "#DDE4E0"
    readonly property color focusColor: "#29A670"
    readonly property color glyphColor: "#6B7570"
    readonly property color textColor: "#333333"
    readonly property color surface: "white"

    // A layout text in the current language (looked up again once the language is loaded).
    function tr(key) {
        void field.app.language_revision;
        return field.app._(key);
    }

    // Text typed while the main screen had the keyboard starts the search.
    function startWith(typed) {
        field.forceActiveFocus();
        field.insert(field.cursorPosition, typed);
    }

    objectName: "search_field"
    implicitHeight: 36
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
    placeholderText: field.tr("main.search_hint")
    placeholderTextColor: field.glyphColor
    color: field.textColor
    selectByMouse: true
    inputMethodHints: Qt.ImhNoPredictiveText
    Accessible.name: field.tr("main.search")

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

    background: Rectangle {
        radius: 10
        color: field.surface
        border.width: field.activeFocus ? 2 : 1
        border.color: field.activeFocus ? field.focusColor : field.frameColor
    }

    Text {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: "\uF349"
        font.family: field.iconFont
        font.pixelSize: 20
        color: field.glyphColor
        Accessible.ignored: true
    }

    IconButton {
        id: clearButton

        objectName: "search_clear_button"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 36
        height: 36
        visible: field.text.length > 0
        glyph: "\uF156"
        fontFamily: field.iconFont
        glyphColor: field.glyphColor
        glyphSize: 18
        Accessible.name: field.tr("main.search_clear")
        onClicked: {
            field.clear();
            field.forceActiveFocus();
        }
    }
}
