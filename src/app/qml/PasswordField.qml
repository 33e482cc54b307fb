// A password input: the text hidden, kept from the input method's suggestions and learning, and
// named for screen readers by its placeholder.
import QtQuick
import Vorlix

PlainTextField {
    implicitHeight: 44
    radius: 6
    echoMode: TextInput.Password
    font.pixelSize: 16
    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText
    // Screen readers get no name of a password field from this Qt, only its description, which
    // the field sets to its placeholder once they connect: the placeholder is its name as well.
    Accessible.name: placeholderText
    Accessible.description: placeholderText
}
