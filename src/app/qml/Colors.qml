// The colours of the look, in one place: the brand colours and the shades of surfaces, lines
// and text that every screen, row and popup draws with. Each file that draws holds one instance,
// `Colors { id: colors }`, and writes no colour of its own; the icon buttons and the list's rows
// take the instance of the file that places them (`look`) rather than making one each. (Not a
// singleton: Qt 6.4 reads no qmldir in the module's qml/ folder, where the layout files live, so
// a singleton declared for them would be an ordinary type there; and QtQuick already has a type
// named Palette.)
import QtQuick

QtObject {
    // The brand colours.
    readonly property color primary: "#29A670"
    readonly property color accent: "#F54336"
    readonly property color text: "#333333"

    // Darker greens for pressed and secondary controls.
    readonly property color primaryDark: "#1F8A5B"
    readonly property color primaryDarker: "#1F7F56"
    // Quieter text: hints, issuers, section headers, field labels.
    readonly property color mutedText: "#6B7570"
    readonly property color placeholderText: "#9AA39F"
    readonly property color secondaryGlyph: "#55625C"
    readonly property color uncheckedGlyph: "#A3ADA9"
    readonly property color textOnPrimary: "white"
    readonly property color textOnWarning: "black"
    readonly property color transparent: "transparent"
    // Error messages on light surfaces (the accent is too light for small text).
    readonly property color errorText: "#C62828"

    // Surfaces.
    readonly property color windowBackground: "#F4F6F5"
    readonly property color surface: "white"
    readonly property color surfaceTint: "#E4F4EC"
    readonly property color badge: "#DCEFE6"
    readonly property color hover: "#E3F3EA"
    readonly property color pressed: "#CBE9D8"
    readonly property color disabledPrimary: "#B9CFC5"
    readonly property color progressTrack: "#E5EBE8"
    readonly property color progressIdle: "#C5D3CC"
    // The support invitation's orange.
    readonly property color warning: Qt.rgba(0.95, 0.61, 0.07, 1)
    // Behind a warning that asks the user to act (the damaged accounts file).
    readonly property color warningSurface: "#FFF6E5"

    // Lines and borders.
    readonly property color cardBorder: "#DDE4E0"
    readonly property color footerLine: "#DDE3E0"
    readonly property color rowLine: "#E3E8E5"
    readonly property color inputBorder: "#C9D1CD"
    readonly property color popupBorder: "#D9E0DC"
    readonly property color dialogBorder: "#D0D5D3"

    // Translucent washes for pressed and hovered states and the popup shadow.
    readonly property color pressOnPrimary: Qt.rgba(1, 1, 1, 0.24)
    readonly property color hoverOnPrimaryLight: Qt.rgba(1, 1, 1, 0.15)
    readonly property color pressOnPrimaryLight: Qt.rgba(1, 1, 1, 0.3)
    readonly property color pressOnSurface: Qt.rgba(0, 0, 0, 0.12)
    readonly property color shadow: Qt.rgba(0, 0, 0, 0.12)
    readonly property color pressPrimaryWash: Qt.rgba(0.16, 0.65, 0.44, 0.14)
    readonly property color pressAccentWash: Qt.rgba(0.96, 0.26, 0.21, 0.16)

    // The import preview: every other row shaded, and the statuses that need a second look, dark
    // enough to read in small type on white.
    readonly property color alternateRow: "#F2F2F2"
    readonly property color refused: "#C62828"
    readonly property color sameSecret: "#A15C00"
    // Behind a modal popup: the window dimmed (a modeless one that dims, lightly).
    readonly property color scrim: "#8028282A"
    readonly property color scrimLight: "#1F28282A"
    // The scroll handle of lists and forms, and while it is dragged.
    readonly property color scrollHandle: "#B8B8B8"
    readonly property color scrollHandlePressed: "#9F9F9F"
    // The neutral form controls of the settings and the import preview: the number box's steppers,
    // the check box, the busy ring, and the dark grey of their marks and numbers.
    readonly property color stepper: "#E0E0E0"
    readonly property color stepperPressed: "#BDBDBD"
    readonly property color stepperGlyph: "#26282A"
    readonly property color checkBorder: "#BDBDBD"
    readonly property color checkPressed: "#F6F6F6"
    readonly property color checkDisabled: "#D6D6D6"
    readonly property color fieldText: "#353637"
    readonly property color busy: "#353637"

    // The undo bar after a delete: a dark bar over the list, its action in a light green.
    readonly property color undoBar: "#323836"
    readonly property color undoAction: "#7DDBAE"
    readonly property color pressOnUndoBar: Qt.rgba(1, 1, 1, 0.16)
}
