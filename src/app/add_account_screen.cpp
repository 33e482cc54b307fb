// Account editor (to be completed).
#include "add_account_screen.h"

#include "otp_app.h"

AddAccountScreen::AddAccountScreen(OTPApp* app, QObject* parent)
    : Screen(QStringLiteral("add_account"), parent), m_app(app) {
    m_app->bindKeyboard([this](int key) { return on_keyboard(key); });
}

void AddAccountScreen::load_account_data(const Account& account) {
    editing_account_data = account;
}
void AddAccountScreen::populate_from_intent(const Account& account) {
    from_intent = true;
    intent_data = account;
    editing_account_data.reset();
}
void AddAccountScreen::on_save_account() {}
void AddAccountScreen::on_cancel() {
    m_app->sm()->switchTo(QStringLiteral("main"), QStringLiteral("right"));
}
void AddAccountScreen::on_enter() {}
void AddAccountScreen::on_leave() {}
void AddAccountScreen::clear_fields() {}
bool AddAccountScreen::on_keyboard(int key) {
    if (key == 27 && m_app->sm()->current() == screenName()) {
        on_cancel();
        return true;
    }
    return false;
}
void AddAccountScreen::copy_text_to_clipboard(const QString&) {}
void AddAccountScreen::paste_text_from_clipboard(const QString&) {}
void AddAccountScreen::show_copy_feedback(const QString&) {}
