// A part of a screen that the first frame does not show: built once that frame is on the screen,
// or earlier at the moment it is needed, and kept from then on. Its items, and the fonts that
// they set, then cost the first frame nothing.
import QtQuick
import Vorlix

Loader {
    id: part

    required property OTPApp app
    // The part shows now.
    property bool needed: false
    readonly property bool wanted: part.needed || part.app.first_frame_shown

    active: false
    onWantedChanged: if (part.wanted)
        part.active = true
    Component.onCompleted: if (part.wanted)
        part.active = true
}
