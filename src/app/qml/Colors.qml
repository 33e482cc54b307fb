// The colours of the look, in one place: the brand colours and the shades of surfaces, lines
// and text that every screen, row and popup draws with, in a light and a dark palette. Each file
// that draws holds one instance, `Colors { id: colors }`, and writes no colour of its own; the icon
// buttons and the list's rows take the instance of the file that places them (`look`) rather than
// making one each. (Not a singleton: Qt 6.4 reads no qmldir in the module's qml/ folder, where the
// layout files live, so a singleton declared for them would be an ordinary type there; and
// QtQuick already has a type named Palette.)
//
// Which palette is drawn is Appearance.dark, the one switch for the whole window. A colour is
// added as `readonly property color name: dark ? "<dark>" : "<light>"`; a colour that text is
// written in, or that text is written on, also gets its pairs in the contrast table of
// tests/app/tst_palette.cpp.
import QtQuick
import Vorlix

QtObject {
    readonly property bool dark: Appearance.dark

    // The brand colours.
    readonly property color primary: dark ? "#4CC38A" : "#29A670"
    readonly property color accent: dark ? "#FF6F61" : "#F54336"
    readonly property color text: dark ? "#E4E9E6" : "#333333"

    // Darker greens for pressed and secondary controls.
    readonly property color primaryDark: dark ? "#6FD3A2" : "#1F8A5B"
    readonly property color primaryDarker: dark ? "#3BAA76" : "#1F7F56"
    // Quieter text: hints, issuers, section headers, field labels.
    readonly property color mutedText: dark ? "#A3AFA9" : "#6B7570"
    readonly property color placeholderText: dark ? "#8E9A94" : "#9AA39F"
    readonly property color secondaryGlyph: dark ? "#B4C0BA" : "#55625C"
    readonly property color uncheckedGlyph: dark ? "#6E7A75" : "#A3ADA9"
    readonly property color textOnPrimary: dark ? "#0A1A12" : "white"
    readonly property color textOnWarning: "black"
    readonly property color transparent: "transparent"
    // The support invitation's message (black in the light look, the text's colour of the toolkit).
    readonly property color messageText: dark ? "#E4E9E6" : "black"
    // Error messages on light surfaces (the accent is too light for small text).
    readonly property color errorText: dark ? "#FF8A80" : "#C62828"

    // Surfaces.
    readonly property color windowBackground: dark ? "#121715" : "#F4F6F5"
    readonly property color surface: dark ? "#1C2220" : "white"
    readonly property color surfaceTint: dark ? "#1F3A2E" : "#E4F4EC"
    readonly property color badge: dark ? "#24493A" : "#DCEFE6"
    readonly property color hover: dark ? "#26332E" : "#E3F3EA"
    readonly property color pressed: dark ? "#2F4A3D" : "#CBE9D8"
    readonly property color disabledPrimary: dark ? "#3C5A4C" : "#B9CFC5"
    readonly property color progressTrack: dark ? "#2C3431" : "#E5EBE8"
    readonly property color progressIdle: dark ? "#46524D" : "#C5D3CC"
    // The support invitation's orange.
    readonly property color warning: Qt.rgba(0.95, 0.61, 0.07, 1)
    // Behind a warning that asks the user to act (the damaged accounts file).
    readonly property color warningSurface: dark ? "#3A2E16" : "#FFF6E5"

    // Lines and borders.
    readonly property color cardBorder: dark ? "#2E3733" : "#DDE4E0"
    readonly property color footerLine: dark ? "#2E3733" : "#DDE3E0"
    readonly property color rowLine: dark ? "#29302D" : "#E3E8E5"
    readonly property color inputBorder: dark ? "#66726D" : "#C9D1CD"
    readonly property color popupBorder: dark ? "#36403C" : "#D9E0DC"
    readonly property color dialogBorder: dark ? "#3C4642" : "#D0D5D3"

    // Translucent washes for pressed and hovered states and the popup shadow.
    readonly property color pressOnPrimary: dark ? Qt.rgba(0, 0, 0, 0.2) : Qt.rgba(1, 1, 1, 0.24)
    readonly property color hoverOnPrimaryLight: dark ? Qt.rgba(0, 0, 0, 0.1) : Qt.rgba(1, 1, 1, 0.15)
    readonly property color pressOnPrimaryLight: dark ? Qt.rgba(0, 0, 0, 0.2) : Qt.rgba(1, 1, 1, 0.3)
    readonly property color pressOnSurface: dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.12)
    readonly property color shadow: dark ? Qt.rgba(0, 0, 0, 0.5) : Qt.rgba(0, 0, 0, 0.12)
    readonly property color pressPrimaryWash: dark ? Qt.rgba(0.3, 0.76, 0.54, 0.18) : Qt.rgba(0.16, 0.65, 0.44, 0.14)
    readonly property color pressAccentWash: dark ? Qt.rgba(1, 0.44, 0.38, 0.2) : Qt.rgba(0.96, 0.26, 0.21, 0.16)

    // The import preview: every other row shaded, and the statuses that need a second look, dark
    // enough to read in small type on white.
    readonly property color alternateRow: dark ? "#222927" : "#F2F2F2"
    readonly property color refused: dark ? "#FF8A80" : "#C62828"
    readonly property color sameSecret: dark ? "#F0B45A" : "#A15C00"
    // Behind a modal popup: the window dimmed (a modeless one that dims, lightly).
    readonly property color scrim: dark ? "#B3000000" : "#8028282A"
    readonly property color scrimLight: dark ? "#40000000" : "#1F28282A"
    // The scroll handle of lists and forms, and while it is dragged.
    readonly property color scrollHandle: dark ? "#5A6460" : "#B8B8B8"
    readonly property color scrollHandlePressed: dark ? "#76827D" : "#9F9F9F"
    // The neutral form controls of the settings and the import preview: the number box's steppers,
    // the check box, the busy ring, and the dark grey of their marks and numbers.
    readonly property color stepper: dark ? "#2C3431" : "#E0E0E0"
    readonly property color stepperPressed: dark ? "#3A4440" : "#BDBDBD"
    readonly property color stepperGlyph: dark ? "#E4E9E6" : "#26282A"
    readonly property color checkBorder: dark ? "#6E7A75" : "#BDBDBD"
    readonly property color checkPressed: dark ? "#2C3431" : "#F6F6F6"
    readonly property color checkDisabled: dark ? "#3A4440" : "#D6D6D6"
    readonly property color fieldText: dark ? "#E4E9E6" : "#353637"
    readonly property color busy: dark ? "#C9D2CE" : "#353637"

    // The undo bar after a delete: a bar over the list in the other palette's shade (dark on the
    // light look, light on the dark one), its action in a green that reads on it.
    readonly property color undoBar: dark ? "#DDE5E1" : "#323836"
    readonly property color undoAction: dark ? "#1A6E48" : "#7DDBAE"
    readonly property color pressOnUndoBar: dark ? Qt.rgba(0, 0, 0, 0.12) : Qt.rgba(1, 1, 1, 0.16)

    // The controllers hand over a few colours of their own, those of the light look: the
    // countdown's (text, or accent in the last seconds), a row's stripe (white or a light grey)
    // and the editor's status (red or green). This gives the one to draw in the active palette.
    function fixed(controllerColour: color): color {
        if (!dark)
            return controllerColour;
        const shown = {
            "#333333": text,
            "#f54336": accent,
            "#ffffff": surface,
            "#f2f2f2": alternateRow,
            "#ff0000": errorText,
            "#008000": primaryDark
        };
        return shown[controllerColour.toString()] ?? controllerColour;
    }
}
