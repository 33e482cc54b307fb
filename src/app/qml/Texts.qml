// The layout's texts by key, from the translation files through the application's lookup: the
// one place every label, button, title, placeholder and accessible name takes its text from.
// Each file with texts holds one instance, `Texts { id: texts; app: ... }`, and calls texts.t();
// no file keeps a default text of its own (en.txt is the fallback language). An instance rather
// than a singleton for the reason given in Colors.qml.
import QtQuick
import Vorlix

QtObject {
    // The application object whose lookup serves the texts.
    required property OTPApp app

    // The text of `key` in the current language (the key itself where the table has none).
    // The revision is read (and compared, so that the compiled code keeps the read) to make every
    // binding that calls this depend on it: a language loaded later replaces the texts.
    function t(key: string): string {
        return app.language_revision >= 0 ? app._(key) : key;
    }
}
