// Main screen: selection and countdown, the account list and its file, copy and popups.
#include "main_screen.h"

#include "add_account_screen.h"
#include "core/accounts_store.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/totp_logic.h"
#include "otp_app.h"
#include "platform/android_bridge.h"
#include "platform/clipboard.h"

#include <QFileInfo>

namespace {
const QString kSaveErrorLog = QStringLiteral("OTPApp: Error al guardar cuentas: %1");
const QString kSaveErrorTitle = QStringLiteral("Accounts not saved");
const QString kSaveErrorText =
    QStringLiteral("Error saving accounts: changes are kept only until the app closes");
const QString kCopied = QStringLiteral("¡Copiado!");
const QString kCopyError = QStringLiteral("Error al copiar");

QString groupCode(const QString& code, int digits) {
    int split;
    if (digits == 6)
        split = 3;
    else if (digits == 8)
        split = 4;
    else
        split = int(code.size()) / 2;
    return code.left(split) + QLatin1Char(' ') + code.mid(split);
}

QString rowName(const Account& a) {
    return a.text("name", MainScreen::NO_NAME);
}
} // namespace

MainScreen::MainScreen(OTPApp* app, QObject* parent)
    : Screen(QStringLiteral("main"), parent), m_app(app) {
    qCInfo(lcMain).noquote()
        << QStringLiteral("Widgets hijos iniciales: %1").arg(children().size());
    accounts.clear();
    selected_account.reset();
    update_event = nullptr;
    load_accounts();
    build_accounts_list();
    QTimer::singleShot(100, this, [this] { _adjust_layout_positions(0.1); });
}

// ---- selection, display and tick -------------------------------------------------------------

void MainScreen::select_account(const Account& account) {
    selected_account = account;
    m_accountName = rowName(account);
    emit displayChanged();
    start_timer();
    build_accounts_list();
}

void MainScreen::cancelTick() {
    if (update_event) {
        update_event->stop();
        update_event->deleteLater();
        update_event = nullptr;
    }
}

void MainScreen::start_timer() {
    cancelTick();
    update_otp_display();
    if (!m_codeValid)
        return; // a record that cannot produce a code has no countdown
    update_event = new QTimer(this);
    update_event->setInterval(1000);
    update_event->setTimerType(Qt::PreciseTimer);
    connect(update_event, &QTimer::timeout, this, [this] { update_otp_timer(1.0); });
    update_event->start();
}

void MainScreen::setTimeLeft(int value) {
    if (value != m_timeLeft) {
        m_timeLeft = value;
        emit time_leftChanged();
    }
}

void MainScreen::setTimeMax(int value) {
    if (value != m_timeMax) {
        m_timeMax = value;
        emit time_maxChanged();
    }
}

void MainScreen::update_otp_display() {
    if (!selected_account) {
        m_otpText = NO_SELECTION_CODE;
        m_timeLeftText = QStringLiteral("30s");
        setTimeLeft(30);
        setTimeMax(30);
        m_progressMax = 30;
        m_codeValid = false;
        emit displayChanged();
        return;
    }
    try {
        const int digits = totp_logic::digits_of(*selected_account);
        const int period = totp_logic::period_of(*selected_account);
        const QString code =
            totp_logic::generate_for_account(*selected_account, vclock::nowWhole());
        const int left = int(period - (vclock::nowWhole() % period));
        m_otpText = groupCode(code, digits);
        setTimeLeft(left);
        setTimeMax(period);
        m_timeLeftText = QString::number(left) + QLatin1Char('s');
        m_progressMax = period;
        m_timeLeftColor = left <= 5 ? ACCENT : TEXT;
        m_codeValid = true;
    } catch (const std::exception&) {
        // A hand-edited record that cannot produce a code: say so, run no countdown.
        m_otpText = INVALID_SECRET;
        m_timeLeftText.clear();
        setTimeLeft(0);
        m_codeValid = false;
        cancelTick();
    }
    emit displayChanged();
}

void MainScreen::update_otp_timer(double) {
    if (!selected_account)
        return;
    int period;
    try {
        period = totp_logic::period_of(*selected_account);
    } catch (const std::exception&) {
        return;
    }
    const int left = int(period - (vclock::nowWhole() % period));
    setTimeLeft(left);
    m_timeLeftText = QString::number(left) + QLatin1Char('s');
    m_timeLeftColor = left <= 5 ? ACCENT : TEXT;
    emit displayChanged();
    if (left == period)
        update_otp_display();
}

void MainScreen::on_enter() {
    if (!selected_account && !accounts.isEmpty())
        select_account(accounts.first());
}

void MainScreen::clear_selection() {
    selected_account.reset();
    m_accountName = NO_SELECTION_NAME;
    cancelTick();
    update_otp_display();
}

// ---- the list and its file ------------------------------------------------------------------

AccountsStore MainScreen::get_store() const {
    return m_app->get_accounts_store();
}

void MainScreen::load_accounts() {
    qCInfo(lcStore).noquote() << "load_accounts: Intentando cargar las cuentas ";
    try {
        AccountsStore store = get_store();
        const QString path = store.filename();
        const bool fileExists = QFileInfo::exists(path);
        qCInfo(lcStore).noquote() << QStringLiteral("Ruta de las cuentas: %1").arg(path);
        qCInfo(lcStore).noquote()
            << QStringLiteral("OTPApp: Buscando archivo de cuentas en: %1").arg(path);
        qCInfo(lcStore).noquote()
            << QStringLiteral("OTPApp: ¿Existe el archivo?: %1").arg(fileExists ? "True" : "False");
        if (store.exists("accounts")) {
            const nlohmann::ordered_json member = store.get("accounts");
            if (member.is_object() && member.contains("list") && member["list"].is_array()) {
                AccountList loaded;
                const auto& list = member["list"];
                loaded.reserve(qsizetype(list.size()));
                for (const auto& record : list)
                    loaded.append(Account::fromJson(record));
                accounts = std::move(loaded);
                qCInfo(lcStore).noquote()
                    << QStringLiteral("OTPApp: Cargadas %1 cuentas desde el archivo.")
                           .arg(accounts.size());
            } else {
                accounts.clear();
                qCWarning(lcStore).noquote()
                    << "OTPApp: El archivo accounts.json existe pero tiene un formato inesperado.";
            }
        } else {
            qCInfo(lcStore).noquote() << "OTPApp: No se encontró archivo de cuentas válido.";
            if (!fileExists) {
                qCInfo(lcStore).noquote()
                    << "OTPApp: Creando cuenta por defecto porque el archivo no existe.";
                accounts = {accounts_file::sampleAccount()};
                save_accounts();
            } else {
                qCWarning(lcStore).noquote()
                    << "OTPApp: El archivo existe pero store.exists('accounts') es False. No se "
                       "creará cuenta por defecto.";
                accounts.clear();
            }
        }
    } catch (const std::exception& e) {
        qCCritical(lcStore).noquote()
            << QStringLiteral("OTPApp: Error al cargar cuentas: %1").arg(errorText(e));
        accounts.clear();
    }
    if (!accounts.isEmpty() && !selected_account)
        select_account(accounts.first());
}

void MainScreen::save_accounts() {
    try {
        AccountsStore store = get_store();
        store.put("accounts", AccountsStore::toJsonArray(accounts));
        qCInfo(lcStore).noquote()
            << QStringLiteral("OTPApp: Guardadas %1 cuentas en el archivo.").arg(accounts.size());
        build_accounts_list();
        if (!accounts.isEmpty() && !selected_account)
            select_account(accounts.first());
        else if (accounts.isEmpty())
            clear_selection();
    } catch (const std::exception& e) {
        qCCritical(lcStore).noquote() << kSaveErrorLog.arg(errorText(e));
        emit saveErrorRequested(kSaveErrorTitle, kSaveErrorText);
    }
}

void MainScreen::add_account_callback(const Account& account_data) {
    accounts.append(account_data);
    save_accounts();
    select_account(account_data);
    m_app->sm()->switchTo(QStringLiteral("main"), QStringLiteral("right"));
}

void MainScreen::delete_account(const Account& account_to_delete) {
    const qsizetype index = accounts.indexOf(account_to_delete);
    if (index < 0)
        return; // stale row: nothing to delete
    accounts.removeAt(index);
    if (selected_account && *selected_account == account_to_delete)
        clear_selection();
    save_accounts();
}

void MainScreen::edit_account(const Account& account_to_edit) {
    m_app->addScreen()->load_account_data(account_to_edit);
    m_app->sm()->switchTo(QStringLiteral("add_account"), QStringLiteral("left"));
}

void MainScreen::build_accounts_list() {
    QList<AccountRow> rows;
    rows.reserve(accounts.size());
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const Account& record = accounts.at(i);
        AccountRow row;
        row.name = rowName(record);
        row.issuer = record.issuer();
        row.selected = selected_account && record == *selected_account;
        if (!row.selected)
            row.background_color =
                (i % 2 == 0) ? QColor::fromRgbF(1, 1, 1, 1) : QColor::fromRgbF(0.95, 0.95, 0.95, 1);
        row.record = record;
        rows.append(std::move(row));
    }
    m_model.reset(std::move(rows));
}

void MainScreen::select_row(int row) {
    if (m_model.isValidRow(row))
        select_account(m_model.row(row).record);
}

void MainScreen::delete_row(int row) {
    if (m_model.isValidRow(row))
        delete_account(Account(m_model.row(row).record));
}

void MainScreen::edit_row(int row) {
    if (m_model.isValidRow(row))
        edit_account(Account(m_model.row(row).record));
}

// ---- layout upkeep --------------------------------------------------------------------------

void MainScreen::on_size(double, double height) {
    m_screenHeight = height;
    QTimer::singleShot(50, this, [this] { _adjust_layout_positions(0.05); });
}

void MainScreen::set_layout_metrics(double screen_height, double top_bar_height, bool has_top_bar,
                                    bool has_main_scroll) {
    m_screenHeight = screen_height;
    m_topBarHeight = top_bar_height;
    m_hasTopBar = has_top_bar;
    m_hasMainScroll = has_main_scroll;
}

void MainScreen::_adjust_layout_positions(double) {
    try {
        if (!m_hasTopBar || !m_hasMainScroll)
            return;
        const double h = m_screenHeight - m_topBarHeight;
        if (h != m_scrollHeight) {
            m_scrollHeight = h;
            emit layoutChanged();
        }
    } catch (const std::exception& e) {
        qCCritical(lcMain).noquote()
            << QStringLiteral("Error ajustando layout: %1").arg(errorText(e));
    }
}

// ---- clipboard, feedback, top bar -----------------------------------------------------------

void MainScreen::copy_token_to_clipboard() {
    if (!selected_account)
        return;
    QString code;
    try {
        code = totp_logic::generate_for_account(*selected_account, vclock::nowWhole());
    } catch (const std::exception&) {
        show_copy_feedback(kCopyError);
        return;
    }
    try {
        clipboard::instance().setText(code);
        show_copy_feedback(kCopied);
    } catch (const std::exception& e) {
        logging::printStdout(
            QStringLiteral("Error al copiar al portapapeles: %1").arg(errorText(e)));
        try {
            _copy_for_android(code);
        } catch (const std::exception& e2) {
            logging::printStdout(
                QStringLiteral("Error alternativo al copiar: %1").arg(errorText(e2)));
            show_copy_feedback(kCopyError);
        }
    }
}

void MainScreen::_copy_for_android(const QString& text) {
    AndroidBridge* bridge = android::bridge();
    if (!bridge)
        throw VorlixError(QStringLiteral("Android platform layer not available"));
    if (!bridge->hasActivity())
        throw VorlixError(QStringLiteral("No host activity"));
    bridge->setPrimaryClip(QStringLiteral("OTP Token"), text);
}

void MainScreen::show_copy_feedback(const QString& message) {
    emit copyFeedbackRequested(message);
}

void MainScreen::show_export_feedback(const QString& message) {
    emit exportFeedbackRequested(message);
}

void MainScreen::export_accounts() {}

void MainScreen::open_donations() {}

void MainScreen::copy_and_close(QObject*) {}

void MainScreen::open_add_account() {
    m_app->sm()->switchTo(QStringLiteral("add_account"), QStringLiteral("left"));
}
