// Settings screen: checks what was typed, asks for the password work, shows its outcome.
#include "settings_screen.h"

#include "app_settings.h"
#include "core/version.h"
#include "fixed_texts.h"
#include "vault/secure_buffer.h"

#include <QDir>

// Turns what was typed into password requests and reports how they ended; the password work itself
// happens behind the signals. An attempt passes through startAttempt(), which refuses it or marks
// the screen busy, then the request is emitted and the typed texts are overwritten. Busy lasts
// until onPasswordOperationFinished(), so whoever handles a request must call it on failure too.
// Properties notify only when their value differs.
SettingsScreen::SettingsScreen(AppSettings* settings, std::function<void(const QUrl&)> openUrl,
                               const QString& dataFolder, QObject* parent)
    : Screen(QStringLiteral("settings"), parent), m_settings(settings),
      m_openUrl(std::move(openUrl)), m_dataFolder(QDir::toNativeSeparators(dataFolder)) {}

QString SettingsScreen::version() const {
    return vorlix::kVersion;
}

QString SettingsScreen::license() const {
    return vorlix::kLicense;
}

QString SettingsScreen::libraries() const {
    // What the program links or ships, each with its licence (SPDX identifiers).
    return QStringList{QStringLiteral("Qt %1 (LGPL-3.0-only)").arg(QString::fromLatin1(qVersion())),
                       QStringLiteral("libsodium (ISC)"),
                       QStringLiteral("QtKeychain (BSD-2-Clause)"),
                       QStringLiteral("zxcvbn-c (MIT)"),
                       QStringLiteral("ZXing-C++ (Apache-2.0)"),
                       QStringLiteral("Protocol Buffers (BSD-3-Clause)"),
                       QStringLiteral("JSON for Modern C++ (MIT)"),
                       QStringLiteral("Fontconfig (MIT)"),
                       QStringLiteral("Roboto (Apache-2.0)"),
                       QStringLiteral("Material Design Icons (OFL-1.1, CC-BY-4.0)"),
                       QStringLiteral("Sour Gummy (OFL-1.1)")}
        .join(u'\n');
}

void SettingsScreen::open_data_folder() {
    // The folder is kept with native separators for display; the URL needs forward slashes again.
    m_openUrl(QUrl::fromLocalFile(QDir::fromNativeSeparators(m_dataFolder)));
}

void SettingsScreen::turn_protection_on(QString password, QString repeat) {
    if (startAttempt(fixed_text::newPasswordProblem(password, repeat)))
        emit protectionOnRequested(password);
    // Outside the condition, so a refused attempt loses its texts as well.
    forget({&password, &repeat});
}

void SettingsScreen::change_password(QString current, QString password, QString repeat) {
    // A missing current password is reported before any problem with the new one.
    if (startAttempt(current.isEmpty() ? fixed_text::PASSWORD_EMPTY
                                       : fixed_text::newPasswordProblem(password, repeat)))
        emit passwordChangeRequested(current, password);
    forget({&current, &password, &repeat});
}

void SettingsScreen::turn_protection_off(QString current) {
    if (startAttempt(current.isEmpty() ? fixed_text::PASSWORD_EMPTY : QString()))
        emit protectionOffRequested(current);
    forget({&current});
}

// While an operation runs, a second attempt is turned down without touching the status, so the
// running one's outcome is not mixed with another message.
bool SettingsScreen::startAttempt(const QString& problem) {
    if (m_busy)
        return false;
    if (!problem.isEmpty()) {
        setStatus(problem, false);
        return false;
    }
    setStatus(QString(), false);
    // Set before the caller emits its request: a handler that finishes within the signal then
    // clears it properly.
    setBusy(true);
    return true;
}

void SettingsScreen::forget(std::initializer_list<QString*> typed) {
    for (QString* text : typed)
        vault::wipe(*text);
    emit fieldsCleared();
}

void SettingsScreen::go_back() {
    emit navigationRequested(QStringLiteral("main"), QStringLiteral("right"));
}

void SettingsScreen::setProtected(bool on) {
    if (on != m_protected) {
        m_protected = on;
        emit is_protectedChanged();
    }
}

void SettingsScreen::onPasswordOperationFinished(bool ok, const QString& message) {
    setBusy(false);
    setStatus(message, ok);
}

// Busy is left alone: an operation under way goes on, and its outcome is still shown when it ends.
void SettingsScreen::drop() {
    emit fieldsCleared();
    setStatus(QString(), false);
}

void SettingsScreen::on_leave() {
    drop();
}

void SettingsScreen::setStatus(const QString& text, bool ok) {
    if (text != m_status) {
        m_status = text;
        emit status_textChanged();
    }
    if (ok != m_statusOk) {
        m_statusOk = ok;
        emit status_okChanged();
    }
}

void SettingsScreen::setBusy(bool busy) {
    if (busy != m_busy) {
        m_busy = busy;
        emit busyChanged();
    }
}
