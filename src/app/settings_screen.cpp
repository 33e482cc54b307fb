// Settings screen: checks what was typed, asks for the password work, shows its outcome.
#include "settings_screen.h"

#include "app_settings.h"
#include "fixed_texts.h"

SettingsScreen::SettingsScreen(AppSettings* settings, QObject* parent)
    : Screen(QStringLiteral("settings"), parent), m_settings(settings) {}

void SettingsScreen::turn_protection_on(const QString& password, const QString& repeat) {
    if (m_busy)
        return;
    if (const QString problem = fixed_text::newPasswordProblem(password, repeat);
        !problem.isEmpty())
        return setStatus(problem, false);
    setStatus(QString(), false);
    setBusy(true);
    emit protectionOnRequested(password);
}

void SettingsScreen::change_password(const QString& current, const QString& password,
                                     const QString& repeat) {
    if (m_busy)
        return;
    if (current.isEmpty())
        return setStatus(fixed_text::PASSWORD_EMPTY, false);
    if (const QString problem = fixed_text::newPasswordProblem(password, repeat);
        !problem.isEmpty())
        return setStatus(problem, false);
    setStatus(QString(), false);
    setBusy(true);
    emit passwordChangeRequested(current, password);
}

void SettingsScreen::turn_protection_off(const QString& current) {
    if (m_busy)
        return;
    if (current.isEmpty())
        return setStatus(fixed_text::PASSWORD_EMPTY, false);
    setStatus(QString(), false);
    setBusy(true);
    emit protectionOffRequested(current);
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
    if (ok)
        emit fieldsCleared();
    setStatus(message, ok);
}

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
