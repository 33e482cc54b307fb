// The texts the program itself shows, fixed in every language (the layout's own labels come from
// the translation files instead). Each lives here once.
#pragma once

#include <QString>

namespace fixed_text {
// Main screen: selection, code and countdown.
inline const QString NO_SELECTION_NAME = QStringLiteral("Selecciona una cuenta");
inline const QString NO_SELECTION_CODE = QStringLiteral("--- ---");
inline const QString NO_SELECTION_TIME = QStringLiteral("30s");
inline const QString INVALID_SECRET = QStringLiteral("Invalid secret");
inline const QString NO_NAME = QStringLiteral("Sin nombre");
// The code of the next period, shown near the end of the current one.
inline const QString NEXT_CODE = QStringLiteral("Next: %1");

// Search and undo of the main screen.
inline const QString NO_MATCHES = QStringLiteral("No matching accounts");
inline const QString DELETED = QStringLiteral("Deleted %1");

// Copy feedback, shared by both screens.
inline const QString COPIED = QStringLiteral("¡Copiado!");
inline const QString COPY_ERROR = QStringLiteral("Error al copiar");
inline const QString EDITOR_COPY_ERROR = QStringLiteral("Error while copying");
inline const QString PASTE_ERROR = QStringLiteral("Error pasting");
inline const QString CLIP_LABEL = QStringLiteral("OTP Token");

// A save that did not reach the file.
inline const QString SAVE_ERROR_TITLE = QStringLiteral("Accounts not saved");
inline const QString SAVE_ERROR_TEXT =
    QStringLiteral("Error saving accounts: changes are kept only until the app closes");

// An accounts file that could not be read at start: the banner, and a way out that failed.
inline const QString LOAD_ERROR =
    QStringLiteral("The accounts file could not be read: %1. It has not been changed.");
inline const QString RECOVERY_ERROR_TITLE = QStringLiteral("Accounts file not recovered");
// The last good copy put back: how many accounts it held (%1), the copy's date (%2), then the
// accounts added while the file could not be read, which follow them (RESTORED_KEPT, %1).
inline const QString RESTORED_TITLE = QStringLiteral("Last good copy restored");
inline const QString RESTORED = QStringLiteral("Restored %1 accounts from the copy of %2");
inline const QString RESTORED_KEPT = QStringLiteral("; kept %1 added since");

// Export.
inline const QString EXPORT_START_ERROR = QStringLiteral("Error starting export");
inline const QString EXPORT_FEEDBACK_TITLE = QStringLiteral("Account Backup");

// Support popup.
inline const QString SUPPORT_URL =
    QStringLiteral("https://" VORLIX_SUPPORT_HOST "/support-this-project");
inline const QString SUPPORT_TITLE = QStringLiteral("Why support this project?");
inline const QString SUPPORT_BUTTON = QStringLiteral("Copy URL to Clipboard");
inline const QString SUPPORT_BUTTON_COPIED = QStringLiteral("URL Copied to Clipboard!");
inline QString supportMessageFor(const QString& url) {
    return QStringLiteral("Support Development\nVisit us and review the details:\n\n") + url;
}

// Editor status lines for a link.
inline const QString LINK_LOADED = QStringLiteral("Account loaded from link");
inline const QString LINK_DEFAULTS = QStringLiteral("\nDefault values used (6 digits, 30 seconds)");
inline const QString LINK_CONFIGURED = QStringLiteral("\nConfigured: %1 digits, %2 seconds");
inline const QString LINK_ERROR = QStringLiteral("Error loading link data");

// Link intake popups.
inline const QString LINK_POPUP_TITLE = QStringLiteral("Error en enlace OTP");
inline const QString LINK_PROCESSING_ERROR = QStringLiteral("Error processing the link:\n%1");
inline const QString LINK_EDITOR_ERROR = QStringLiteral("Error al abrir el formulario de cuenta");
inline const QString LINK_POPUP_ACCEPT = QStringLiteral("Aceptar");

// Import: the preview's statuses and summary, the report after it, and a refused input.
inline const QString IMPORT_REFUSED = QStringLiteral("refused: %1");
inline const QString IMPORT_SUMMARY_ONE =
    QStringLiteral("1 entry: %1 new, %2 already present, %3 same secret, %4 refused");
inline const QString IMPORT_SUMMARY =
    QStringLiteral("%1 entries: %2 new, %3 already present, %4 same secret, %5 refused");
inline const QString IMPORT_REPORT_TITLE = QStringLiteral("Import finished");
inline const QString IMPORT_REPORT = QStringLiteral("%1 added, %2 already present, %3 refused");
inline const QString IMPORT_ERROR_TITLE = QStringLiteral("Import failed");
inline const QString IMPORT_FILE_ERROR = QStringLiteral("%1: %2");
inline const QString IMPORT_NOTHING_FOUND = QStringLiteral("no accounts found");
inline const QString IMPORT_NO_FILE_CHOOSER =
    QStringLiteral("No file chooser is available here: drop the file on the window, or run "
                   "\"vorlix import FILE\"");

// The lock and the password.
inline const QString WRONG_PASSWORD = QStringLiteral("Wrong password");
inline const QString LOCK_CHANGED_ELSEWHERE =
    QStringLiteral("Another program changed the protection of the accounts file. Unlock to go on "
                   "(a change made just now was not saved).");
inline const QString PASSWORD_NOT_NOW =
    QStringLiteral("The password cannot be changed now; try again");
inline const QString PASSWORD_EMPTY = QStringLiteral("Enter a password");
inline const QString PASSWORDS_DIFFER = QStringLiteral("The two new passwords differ");
// Why a new password, typed twice, is not taken; empty when it is.
inline QString newPasswordProblem(const QString& password, const QString& repeat) {
    if (password.isEmpty())
        return PASSWORD_EMPTY;
    return password == repeat ? QString() : PASSWORDS_DIFFER;
}
inline const QString PROTECTION_ON =
    QStringLiteral("The accounts file is now protected by a password. Backups exported earlier "
                   "are plain files that hold your secrets: delete them or keep them somewhere "
                   "safe.");
inline const QString PASSWORD_CHANGED = QStringLiteral("The password was changed.");
inline const QString PROTECTION_OFF =
    QStringLiteral("The accounts file is no longer protected: its secrets are in a plain file "
                   "again.");
// The desktop keyring did not take the key when the person asked it to keep it.
inline const QString KEYRING_UNAVAILABLE =
    QStringLiteral("The desktop keyring could not keep the key (it is missing or locked), so the "
                   "password is still asked for.");
} // namespace fixed_text
