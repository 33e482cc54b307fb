// Main screen: selection and countdown, the account list and its file, copy and popups.
#include "main_screen.h"

#include "accounts_repository.h"
#include "core/account_form.h"
#include "core/accounts_store.h"
#include "core/errors.h"
#include "core/export_utils.h"
#include "core/logging.h"
#include "core/otp.h"
#include "core/text_rules.h"
#include "core/totp_logic.h"
#include "core/traceback.h"
#include "platform/android_bridge.h"
#include "vault/secure_buffer.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <algorithm>

namespace {
// A code as the card shows it: two groups, a Steam code in one.
QString shownCode(const Account& account, const QString& code) {
    return otp::isSteam(account) ? code : totp_logic::group_code(code, int(code.size()));
}

const QString kSaveErrorLog = QStringLiteral("OTPApp: Error al guardar cuentas: %1");
const QString kLayoutErrorLog = QStringLiteral("Error ajustando layout: %1");
const QString kDonationsLog = QStringLiteral("Abriendo popup de invitar a donaciones");
const QString kCopyUrlLog = QStringLiteral("Copiando URL al Clipboard");
const QString kBrowserLog = QStringLiteral(
    "Intentando abrir la URL en backgroud, no funciona bien en todas las plataformas");

// Both update_otp_display and update_otp_timer take their colour from here, so a full refresh and
// a plain tick cannot disagree about when the countdown turns urgent.
QColor countdownColor(int left) {
    return totp_logic::countdownIsUrgent(left) ? MainScreen::ACCENT : MainScreen::TEXT;
}
} // namespace

MainScreen::MainScreen(AccountsRepository* repository, const AppServices& services,
                       const QString& dataDir, QObject* parent)
    : Screen(QStringLiteral("main"), parent), m_repo(repository),
      m_services(services.withDefaults()), m_dataDir(dataDir),
      m_usage(UsageLog::pathBeside(repository->path())), m_rows(repository, this),
      m_model(&m_rows, this), m_accountName(NO_SELECTION_NAME), m_otpText(NO_SELECTION_CODE),
      m_timeLeftText(NO_SELECTION_TIME) {
    qCInfo(lcMain).noquote()
        << QStringLiteral("Widgets hijos iniciales: %1").arg(children().size());
    m_selectedId = 0;
    m_updateEvent = nullptr;
    m_rows.setUsage(&m_usage);
    connect(&m_model, &AccountFilterModel::filteredChanged, this, &MainScreen::can_moveChanged);
    // The note follows the selected record through every change of the list.
    connect(m_repo, &AccountsRepository::accountsChanged, this, &MainScreen::note_textChanged);
    // A list replaced whole (read again, unlocked) gives its records new identities: the
    // selection is found again by its value.
    connect(m_repo, &AccountsRepository::modelAboutToBeReset, this,
            [this] { m_selectionBeforeReset = selected_account(); });
    connect(m_repo, &AccountsRepository::modelReset, this, [this] {
        if (m_selectionBeforeReset && m_repo->indexOfId(m_selectedId) < 0) {
            const qsizetype at = m_repo->accounts().indexOf(*m_selectionBeforeReset);
            setSelection(at < 0 ? 0 : m_repo->accounts().at(at).id());
        } else {
            m_rows.setSelectedId(m_selectedId);
        }
        m_selectionBeforeReset.reset();
    });
    connect(m_repo, &AccountsRepository::saved, this, [this](qsizetype n) { afterSave(n); });
    connect(m_repo, &AccountsRepository::saveFailed, this, [](const QString& error) {
        qCCritical(lcStore).noquote() << kSaveErrorLog.arg(error);
    });
    // The change lives on in memory; the user must know it will not outlast the app.
    connect(m_repo, &AccountsRepository::saveFailed, this, [this] {
        emit saveErrorRequested(fixed_text::SAVE_ERROR_TITLE, fixed_text::SAVE_ERROR_TEXT);
    });
    connect(m_repo, &AccountsRepository::loadErrorChanged, this, [this] {
        m_damagedFileProtected =
            !m_repo->loadError().isEmpty() && accounts_file::fileIsProtected(m_repo->path());
        setNewListStatus(QString());
        emit load_errorChanged();
        emit load_error_messageChanged();
        emit can_restore_backupChanged();
    });
    if (!m_repo->hasReadAhead())
        take_start_list();
    m_services.scheduler->singleShot(100, this, [this] { _adjust_layout_positions(0.1); });
    m_undo = new DeleteUndo(m_repo, m_services.scheduler, this);
    connect(m_undo, &DeleteUndo::restored, this, [this](quint64 id) {
        if (const qsizetype at = m_repo->indexOfId(id); at >= 0)
            select_account(accounts().at(at));
    });
}

const AccountList& MainScreen::accounts() const {
    return m_repo->accounts();
}

// ---- display state ---------------------------------------------------------------------------

void MainScreen::setAccountNameText(const QString& text) {
    if (text != m_accountName) {
        m_accountName = text;
        emit account_name_textChanged();
    }
}

// Both fields are stored before either signal goes out, so a handler of one signal that reads the
// other property gets the matching value. The validity flag also decides whether start_timer runs
// a countdown and whether a next code may be shown.
void MainScreen::setOtpText(const QString& text, bool valid) {
    const bool textChanged = text != m_otpText;
    const bool validChanged = valid != m_codeValid;
    m_otpText = text;
    m_codeValid = valid;
    if (textChanged)
        emit otp_textChanged();
    if (validChanged)
        emit code_validChanged();
}

// Text and colour are stored together before the signals, for the same reason as in setOtpText.
void MainScreen::setCountdown(const QString& text, const QColor& color) {
    const bool textChanged = text != m_timeLeftText;
    const bool colorChanged = color != m_timeLeftColor;
    m_timeLeftText = text;
    m_timeLeftColor = color;
    if (textChanged)
        emit time_left_textChanged();
    if (colorChanged)
        emit time_left_colorChanged();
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

void MainScreen::setProgressMax(int value) {
    if (value != m_progressMax) {
        m_progressMax = value;
        emit progress_maxChanged();
    }
}

// The selection can also be restored from outside (resume), so the flag follows every refresh.
void MainScreen::syncSelectionFlag() {
    const bool has = selected() != nullptr;
    if (m_shownSelection != has) {
        m_shownSelection = has;
        emit has_selectionChanged();
    }
}

// ---- selection, display and tick -------------------------------------------------------------

const Account* MainScreen::selected() const {
    const qsizetype at = m_repo->indexOfId(m_selectedId);
    return at < 0 ? nullptr : &accounts().at(at);
}

std::optional<Account> MainScreen::selected_account() const {
    const Account* record = selected();
    return record ? std::optional<Account>(*record) : std::nullopt;
}

qsizetype MainScreen::indexOf(const Account& account) const {
    const qsizetype byId = m_repo->indexOfId(account.id());
    return byId >= 0 ? byId : accounts().indexOf(account);
}

void MainScreen::setSelection(quint64 id) {
    const bool changed = id != m_selectedId;
    // A counter-based code given is shown while its account stays chosen, never again after.
    if (id != m_counterCodeId) {
        m_counterCode.clear();
        m_counterCodeId = 0;
    }
    m_selectedId = id;
    m_rows.setSelectedId(id);
    if (changed)
        emit note_textChanged();
}

QString MainScreen::noteText() const {
    const Account* record = selected();
    return record ? record->note() : QString();
}

void MainScreen::set_selected_account(const std::optional<Account>& account) {
    const qsizetype at = account ? indexOf(*account) : -1;
    setSelection(at < 0 ? 0 : accounts().at(at).id());
    if (const Account* record = selected())
        setAccountNameText(AccountListModel::displayName(*record));
}

void MainScreen::select_account(const Account& account) {
    const qsizetype at = indexOf(account);
    if (at < 0)
        return; // not (or no longer) in the list: nothing to show
    setSelection(accounts().at(at).id());
    setAccountNameText(AccountListModel::displayName(accounts().at(at)));
    start_timer();
    build_accounts_list();
}

void MainScreen::cancelTick() {
    if (m_updateEvent) {
        m_updateEvent->stop();
        m_updateEvent->deleteLater();
        m_updateEvent = nullptr;
    }
}

void MainScreen::start_timer() {
    cancelTick();
    update_otp_display();
    if (!selected() || !m_codeValid)
        return; // a record that cannot produce a code has no countdown
    m_updateEvent = new QTimer(this);
    m_updateEvent->setInterval(1000);
    m_updateEvent->setTimerType(Qt::PreciseTimer);
    connect(m_updateEvent, &QTimer::timeout, this, [this] { update_otp_timer(1.0); });
    m_updateEvent->start();
}

void MainScreen::update_otp_display() {
    syncSelectionFlag();
    const Account* selected_account = selected();
    setCounterBased(selected_account && otp::isCounterBased(*selected_account));
    if (!selected_account) {
        setNextCode(QString());
        setOtpText(NO_SELECTION_CODE, false);
        setCountdown(NO_SELECTION_TIME, m_timeLeftColor); // the colour stays as it was
        setTimeLeft(30);
        setTimeMax(30);
        setProgressMax(30);
        return;
    }
    int digits = 6;
    int period = 30;
    QString code;
    if (m_counterBased) {
        // No code until one is asked for, and no countdown: a code given stays until another
        // account is chosen.
        cancelTick();
        const bool shown = m_counterCodeId == selected_account->id() && !m_counterCode.isEmpty();
        setOtpText(shown ? m_counterCode : NO_SELECTION_CODE, shown);
        setCountdown(QString(), TEXT);
        setTimeLeft(0);
        setNextCode(QString());
        return;
    }
    try {
        digits = totp_logic::digits_of(*selected_account);
        period = totp_logic::period_of(*selected_account);
        code = otp::code_at(*selected_account, m_services.nowWhole());
    } catch (const std::exception&) {
        // A hand-edited record that cannot produce a code: say so and run no countdown.
        cancelTick();
        setOtpText(INVALID_SECRET, false);
        setCountdown(QString(), TEXT);
        setTimeLeft(0);
        setNextCode(QString());
        return;
    }
    const qint64 now = m_services.nowWhole();
    const int left = int(period - (now % period));
    setOtpText(shownCode(*selected_account, code), true);
    setTimeLeft(left);
    setTimeMax(period);
    setCountdown(QString::number(left) + QLatin1Char('s'), countdownColor(left));
    setProgressMax(m_timeMax);
    refreshNextCode(now + left, left, true);
}

void MainScreen::setNextCode(const QString& text) {
    // -1 matches no period start, so after the text was cleared the next refresh generates the
    // code again instead of taking it as already shown.
    if (text.isEmpty())
        m_nextCodeStart = -1;
    if (text != m_nextCodeText) {
        m_nextCodeText = text;
        emit next_code_textChanged();
    }
}

void MainScreen::refreshNextCode(qint64 nextPeriodStart, int left, bool recompute) {
    const Account* selected_account = selected();
    if (!selected_account || !m_codeValid || left > NEXT_CODE_SECONDS) {
        setNextCode(QString());
        return;
    }
    if (!recompute && nextPeriodStart == m_nextCodeStart)
        return;
    try {
        const QString code = otp::code_at(*selected_account, nextPeriodStart);
        setNextCode(fixed_text::NEXT_CODE.arg(shownCode(*selected_account, code)));
        m_nextCodeStart = nextPeriodStart;
    } catch (const std::exception&) {
        setNextCode(QString());
    }
}

void MainScreen::update_otp_timer(double) {
    const Account* selected_account = selected();
    if (!selected_account)
        return;
    int period;
    try {
        period = totp_logic::period_of(*selected_account);
    } catch (const std::exception&) {
        cancelTick();
        return;
    }
    const qint64 now = m_services.nowWhole();
    const int left = int(period - (now % period));
    setTimeLeft(left);
    setCountdown(QString::number(left) + QLatin1Char('s'), countdownColor(left));
    // Only the first second of a new period brings a new code.
    if (left == period)
        update_otp_display();
    else
        refreshNextCode(now + left, left, false);
}

void MainScreen::on_enter() {
    if (!selected() && !accounts().isEmpty())
        select_account(accounts().first());
}

void MainScreen::clear_selection() {
    setSelection(0);
    setAccountNameText(NO_SELECTION_NAME);
    cancelTick();
    update_otp_display();
}

// ---- the list and its file ------------------------------------------------------------------

AccountsStore& MainScreen::get_store() const {
    return m_repo->store();
}

void MainScreen::take_start_list() {
    if (m_startListTaken)
        return;
    m_startListTaken = true;
    load_accounts();
    build_accounts_list();
    // Connected after the load: the list read at start is not an outside change.
    connect(m_repo, &AccountsRepository::reloadedFromDisk, this, [this] { afterOutsideChange(); });
}

void MainScreen::load_accounts(const AccountsStore::Protection& protection) {
    qCInfo(lcStore).noquote() << "load_accounts: Intentando cargar las cuentas ";
    if (m_repo->isLocked()) {
        // A protected file: the list comes with the password (the repository then says so).
        qCInfo(lcStore).noquote() << "OTPApp: accounts file protected: waiting for the password";
        m_repo->setLoaded({});
        return;
    }
    try {
        const QString path = m_repo->path();
        const bool fileExists = QFileInfo::exists(path);
        AccountsStore& store = m_repo->open(protection);
        qCInfo(lcStore).noquote() << QStringLiteral("Ruta de las cuentas: %1").arg(path);
        qCInfo(lcStore).noquote()
            << QStringLiteral("OTPApp: Buscando archivo de cuentas en: %1").arg(path);
        qCInfo(lcStore).noquote() << QStringLiteral("OTPApp: ¿Existe el archivo?: %1")
                                         .arg(text_rules::trueFalse(fileExists));
        if (store.exists("accounts")) {
            if (std::optional<AccountList> loaded = store.records("accounts")) {
                m_repo->setLoaded(std::move(*loaded));
                qCInfo(lcStore).noquote()
                    << QStringLiteral("OTPApp: Cargadas %1 cuentas desde el archivo.")
                           .arg(accounts().size());
            } else {
                m_repo->setLoaded({});
                qCWarning(lcStore).noquote()
                    << "OTPApp: El archivo accounts.json existe pero tiene un formato inesperado.";
                m_repo->setLoadError(m_repo->shapeProblem());
            }
        } else {
            qCInfo(lcStore).noquote() << "OTPApp: No se encontró archivo de cuentas válido.";
            if (!fileExists) {
                qCInfo(lcStore).noquote()
                    << "OTPApp: Creando cuenta por defecto porque el archivo no existe.";
                m_repo->setLoaded({accounts_file::sampleAccount()});
                save_accounts();
            } else {
                qCWarning(lcStore).noquote()
                    << "OTPApp: El archivo existe pero store.exists('accounts') es False. No se "
                       "creará cuenta por defecto.";
                m_repo->setLoaded({});
                m_repo->setLoadError(m_repo->shapeProblem());
            }
        }
    } catch (const std::exception& e) {
        qCCritical(lcStore).noquote()
            << QStringLiteral("OTPApp: Error al cargar cuentas: %1").arg(errorText(e));
        m_repo->setLoaded({});
        // A protected file (found so on opening it) waits for the password, not a banner.
        if (QFileInfo::exists(m_repo->path()) && !m_repo->isLocked())
            m_repo->setLoadError(AccountsRepository::readFailure(e, m_repo->path()));
    }
    if (!accounts().isEmpty() && !selected())
        select_account(accounts().first());
}

QString MainScreen::loadError() const {
    return m_repo->loadError();
}

QString MainScreen::loadErrorMessage() const {
    const QString reason = m_repo->loadError();
    // An empty reason stays empty and is not put into the sentence, so that no message appears
    // when nothing is wrong.
    return reason.isEmpty() ? QString() : fixed_text::LOAD_ERROR.arg(reason);
}

bool MainScreen::canRestoreBackup() const {
    return !m_repo->loadError().isEmpty() && m_repo->hasBackup();
}

void MainScreen::restore_last_good_copy() {
    recover([this](const QDateTime& now) { m_repo->restoreBackup(now); }, true);
}

void MainScreen::start_new_list() {
    recover([this](const QDateTime& now) { m_repo->startNewList(now); }, false);
}

void MainScreen::start_protected_list(QString password, QString repeat) {
    if (!m_repo->loadError().isEmpty()) {
        const QString problem = fixed_text::newPasswordProblem(password, repeat);
        setNewListStatus(problem);
        if (problem.isEmpty())
            emit protectedListRequested(password); // taken at once: a direct connection
    }
    // The typed texts are overwritten where they lie, as every password attempt leaves them.
    vault::wipe(password);
    vault::wipe(repeat);
}

void MainScreen::startProtectedList(const AccountsStore::Protection& protection,
                                    const QString& error) {
    setNewListStatus(error);
    if (!protection)
        return;
    recover([this, protection](const QDateTime& now) { m_repo->startNewList(now, protection); },
            false, protection);
}

void MainScreen::setNewListStatus(const QString& text) {
    if (text != m_newListStatus) {
        m_newListStatus = text;
        emit new_list_statusChanged();
    }
}

void MainScreen::recover(const std::function<void(const QDateTime&)>& way, bool restoring,
                         const AccountsStore::Protection& protection) {
    if (m_repo->loadError().isEmpty())
        return; // nothing to recover from (a second click on a banner already gone)
    // Nothing was read from the damaged file: whatever the list holds was added since.
    const AccountList addedSince = accounts();
    const QDateTime copyTime = QFileInfo(m_repo->backupPath()).lastModified();
    try {
        way(QDateTime::fromSecsSinceEpoch(m_services.nowWhole()));
    } catch (const std::exception& e) {
        qCCritical(lcStore).noquote()
            << QStringLiteral("OTPApp: the accounts file could not be recovered: %1")
                   .arg(errorText(e));
        emit saveErrorRequested(fixed_text::RECOVERY_ERROR_TITLE, errorText(e));
        return;
    }
    clear_selection();
    load_accounts(protection);
    const qsizetype restored = accounts().size();
    m_addedWhileDamaged = addedSince;
    const qsizetype kept = keepAddedWhileDamaged();
    build_accounts_list();
    if (!selected() && !accounts().isEmpty())
        select_account(accounts().first());
    if (restoring && m_repo->loadError().isEmpty()) {
        QString message = fixed_text::RESTORED.arg(restored).arg(
            QLocale().toString(copyTime, QLocale::ShortFormat));
        if (kept > 0)
            message += fixed_text::RESTORED_KEPT.arg(kept);
        emit noticeRequested(fixed_text::RESTORED_TITLE, message);
    }
}

qsizetype MainScreen::keepAddedWhileDamaged() {
    // A protected copy put back waits for the password: they follow once it is unlocked.
    if (m_addedWhileDamaged.isEmpty() || m_repo->isLocked())
        return 0;
    // They follow what was read, in the order they came; one the file holds already is not
    // added twice. (A copy that cannot be read either keeps them in memory, unsaved, as before.)
    AccountList kept;
    for (const Account& record : std::as_const(m_addedWhileDamaged))
        if (!accounts().contains(record) && !kept.contains(record))
            kept.append(record);
    m_addedWhileDamaged.clear();
    if (!kept.isEmpty())
        m_repo->appendAll(kept);
    return kept.size();
}

void MainScreen::show_accounts_file() {
    // absolutePath gives the directory without the file name, so the folder is opened and not the
    // file itself.
    m_services.openUrl(QUrl::fromLocalFile(QFileInfo(m_repo->path()).absolutePath()));
}

void MainScreen::save_accounts() {
    // Returns no result: success arrives through the saved signal in afterSave, failure through
    // saveFailed, which logs it and asks for the error popup.
    m_repo->save();
}

void MainScreen::afterSave(qsizetype count) {
    qCInfo(lcStore).noquote()
        << QStringLiteral("OTPApp: Guardadas %1 cuentas en el archivo.").arg(count);
    build_accounts_list();
    if (!accounts().isEmpty() && !selected())
        select_account(accounts().first());
    else if (accounts().isEmpty())
        clear_selection();
}

void MainScreen::afterOutsideChange() {
    keepAddedWhileDamaged();
    // Another program changed the file (or it was unlocked): the rows follow, a selected record
    // that went away is let go, and the first one is selected as at start.
    if (m_selectedId && !selected())
        clear_selection();
    build_accounts_list();
    if (!accounts().isEmpty() && !selected())
        select_account(accounts().first());
}

void MainScreen::add_account_callback(const Account& account_data) {
    // The new account is to be seen, whatever was searched before.
    setSearchText(QString());
    if (const quint64 id = m_repo->append(account_data))
        show_account(account_data.withId(id));
    emit navigationRequested(QStringLiteral("main"), QStringLiteral("right"));
}

void MainScreen::show_account(const Account& account) {
    select_account(account);
    emit selectionShowRequested();
}

void MainScreen::setClockWarning(bool shown) {
    if (!shown)
        m_clockWarningDismissed = true;
    shown = shown && !m_clockWarningDismissed;
    if (shown != m_clockWarning) {
        m_clockWarning = shown;
        emit clock_warningChanged();
    }
}

void MainScreen::replace_account(const Account& before, const Account& after) {
    // Only what the editor changed, on the record as it is now: a field another device or program
    // changed meanwhile, and the editor did not, keeps its new value.
    const qsizetype at = AccountsRepository::indexOfRecord(accounts(), before);
    const Account current = at >= 0 ? accounts().at(at) : before;
    const Account edited = account_form::reapply_edit(before, after, current);
    if (const quint64 id = m_repo->replace(current, edited))
        select_account(edited.withId(id));
    else
        add_account_callback(edited); // the edited record went away meanwhile: kept as a new one
}

void MainScreen::delete_account(const Account& account_to_delete) {
    const qsizetype at = accounts().indexOf(account_to_delete);
    if (at < 0)
        return; // a row left over from a failed save: its record is already gone
    const Account record = account_to_delete; // the caller's may be the selection, cleared next
    if (const Account* current = selected(); current && *current == record)
        clear_selection();
    if (m_repo->remove(record) >= 0)
        m_undo->offer(record, at);
}

// The record is sent before the navigation, so the editor can be filled before its screen is asked
// for.
void MainScreen::edit_account(const Account& account_to_edit) {
    emit editRequested(account_to_edit);
    emit navigationRequested(QStringLiteral("add_account"), QStringLiteral("left"));
}

void MainScreen::build_accounts_list() {
    // The rows follow the list by themselves: what is left is to mark the selection's.
    m_rows.setSelectedId(m_selectedId);
}

// The number counts the rows shown, which the search may have narrowed, and not the positions in
// the full list. The record is copied because selecting it resets the model that the reference
// points into.
void MainScreen::select_row(int row) {
    if (m_model.isValidRow(row))
        select_account(Account(m_model.record(row)));
}

void MainScreen::delete_row(int row) {
    // Copied for the same reason: a deletion leads to a rebuild of the rows while the record is
    // still in use.
    if (m_model.isValidRow(row))
        delete_account(Account(m_model.record(row)));
}

void MainScreen::edit_row(int row) {
    if (m_model.isValidRow(row))
        edit_account(Account(m_model.record(row)));
}

void MainScreen::show_qr_of_row(int row) {
    if (m_model.isValidRow(row))
        emit qrRequested(m_model.record(row));
}

void MainScreen::toggle_favorite(int row) {
    if (!m_model.isValidRow(row))
        return;
    const Account before = m_model.record(row);
    Account after(before);
    after.setOptionalKey("favorite", !before.favorite());
    m_repo->replace(before, after);
}

bool MainScreen::canMove() const {
    return m_model.order() == AccountFilterModel::YourOrder && !m_model.filtered();
}

bool MainScreen::move_row(int from, int to) {
    if (!canMove() || from == to || !m_model.isValidRow(from) || !m_model.isValidRow(to))
        return false;
    // Favourites stay first: a row moves only among its own kind.
    if (m_rows.favorite(m_model.sourceRow(from)) != m_rows.favorite(m_model.sourceRow(to)))
        return false;
    return m_repo->moveNextTo(m_model.record(from), m_model.record(to), to > from);
}

bool MainScreen::move_selected(int step) {
    const int row = m_model.selectedRow();
    if (row < 0 || step == 0)
        return false;
    const bool moved = move_row(row, row + (step > 0 ? 1 : -1));
    if (moved)
        emit selectionShowRequested();
    return moved;
}

void MainScreen::setGroupFilter(const QString& group) {
    if (group == m_model.group())
        return;
    m_model.setGroup(group);
    emit group_filterChanged();
}

void MainScreen::setSortOrder(int order) {
    if (order < AccountFilterModel::YourOrder || order > AccountFilterModel::RecentlyUsed ||
        order == m_model.order())
        return;
    m_model.setOrder(AccountFilterModel::Order(order));
    emit sort_orderChanged();
    emit can_moveChanged();
}

// ---- layout upkeep --------------------------------------------------------------------------

void MainScreen::on_size(double, double height) {
    // Stored at once, while the work is delayed. If the height goes to 600 and then to 800 within
    // the delay, both runs compute with 800 and the second finds nothing to change.
    m_screenHeight = height;
    // Every change schedules its own run; quick changes are not merged.
    m_services.scheduler->singleShot(50, this, [this] { _adjust_layout_positions(0.05); });
}

// Only stores the values; they take effect with the next run of _adjust_layout_positions, which
// the constructor and on_size schedule.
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
        // Before the window has its size the difference can be negative: no area then.
        const double h = std::max(0.0, m_screenHeight - m_topBarHeight);
        // With a height of 800 and a top bar of 56 the area is 744. Unchanged inputs give exactly
        // the same number, so a plain comparison is enough to keep repeated runs silent.
        if (h != m_scrollHeight) {
            m_scrollHeight = h;
            emit scroll_heightChanged();
        }
    } catch (const std::exception& e) {
        qCCritical(lcMain).noquote() << kLayoutErrorLog.arg(errorText(e));
    }
}

// ---- clipboard, feedback, top bar -----------------------------------------------------------

void MainScreen::setCounterBased(bool on) {
    if (on != m_counterBased) {
        m_counterBased = on;
        emit counter_basedChanged();
    }
}

bool MainScreen::generate_code() {
    const Account* selected_account = selected();
    if (!selected_account || !otp::isCounterBased(*selected_account))
        return false;
    const quint64 id = selected_account->id();
    QString error;
    const std::optional<QString> code = m_repo->takeCounterCode(id, &error);
    if (!code) {
        // A save that failed says so itself; nothing is shown.
        qCWarning(lcMain).noquote() << QStringLiteral("No counter-based code: %1").arg(error);
        return false;
    }
    m_counterCode = shownCode(*selected(), *code);
    m_counterCodeId = id;
    update_otp_display();
    return true;
}

void MainScreen::copy_token_to_clipboard() {
    const Account* selected_account = selected();
    if (!selected_account)
        return;
    if (otp::isCounterBased(*selected_account)) {
        const Account account = *selected_account; // the list changes with the counter's save
        // The code on show; a new one only when none is shown.
        if ((m_counterCodeId != account.id() || m_counterCode.isEmpty()) && !generate_code())
            return;
        copyCode(QString(m_counterCode).remove(QLatin1Char(' ')), account);
        return;
    }
    copy_code_of(*selected_account);
}

void MainScreen::copy_code_of(const Account& account) {
    if (otp::isCounterBased(account)) {
        // Asked from outside the window (the tray, the desktop's search): the counter is advanced
        // and saved first, and only then is the code copied.
        QString error;
        const std::optional<QString> code = m_repo->takeCounterCode(account.id(), &error);
        if (!code) {
            qCWarning(lcMain).noquote() << QStringLiteral("No counter-based code: %1").arg(error);
            show_copy_feedback(fixed_text::COPY_ERROR);
            return;
        }
        copyCode(QString(*code).remove(QLatin1Char(' ')), account);
        return;
    }
    QString code;
    try {
        code = otp::code_at(account, m_services.nowWhole());
    } catch (const std::exception&) {
        show_copy_feedback(fixed_text::COPY_ERROR); // a record that cannot produce a code
        return;
    }
    copyCode(code, account);
}

void MainScreen::copyCode(const QString& code, const Account& account) {
    // Counted in the usage file only: the accounts file is not written for a copy.
    const auto counted = [this, &account] { m_usage.record(account, m_services.nowWhole()); };
    try {
        m_services.clipboard->setSecretText(code);
        emit secretCopied(code);
        show_copy_feedback(fixed_text::COPIED);
        counted();
    } catch (const std::exception& e) {
        logging::printStdout(
            QStringLiteral("Error al copiar al portapapeles: %1").arg(errorText(e)));
        try {
            _copy_for_android(code);
            counted();
        } catch (const std::exception& e2) {
            logging::printStdout(
                QStringLiteral("Error alternativo al copiar: %1").arg(errorText(e2)));
            show_copy_feedback(fixed_text::COPY_ERROR);
        }
    }
}

void MainScreen::_copy_for_android(const QString& text) {
    // Both checks below throw instead of returning, because copyCode learns from an exception
    // alone that this second way failed too.
    AndroidBridge* bridge = m_services.android;
    if (!bridge)
        throw VorlixError(QStringLiteral("Android platform layer not available"));
    if (!bridge->hasActivity())
        throw VorlixError(QStringLiteral("No host activity"));
    bridge->setPrimaryClip(fixed_text::CLIP_LABEL, text);
}

void MainScreen::show_copy_feedback(const QString& message) {
    emit copyFeedbackRequested(message);
}

void MainScreen::show_export_feedback(const QString& message) {
    emit exportFeedbackRequested(message);
}

void MainScreen::export_accounts() {
    qCInfo(lcExport).noquote() << "Iniciando exportación de cuentas OK";
    try {
        const bool ok = export_utils::export_accounts_to_files(
            accounts(), [this](const QString& message) { show_export_feedback(message); },
            m_services.platformName, m_dataDir);
        if (ok) {
            qCInfo(lcExport).noquote()
                << "Exportación completada (éxito o fallback manejado por export_utils).";
            emit exported();
        } else
            qCWarning(lcExport).noquote()
                << "La exportación no se completó exitosamente según export_utils.";
    } catch (const std::exception& e) {
        qCCritical(lcExport).noquote()
            << QStringLiteral("Error al llamar a export_utils.export_accounts_to_files: %1")
                   .arg(errorText(e));
        qCCritical(lcExport).noquote() << tracebackText(e);
        show_export_feedback(fixed_text::EXPORT_START_ERROR);
    }
}

void MainScreen::open_donations() {
    qCInfo(lcMain).noquote() << kDonationsLog;
    emit donationsRequested(SUPPORT_URL);
}

// Copying, closing the popup and opening the browser do not depend on each other: a failed copy is
// reported and the other two still follow.
void MainScreen::copy_and_close(QObject* popup) {
    qCInfo(lcMain).noquote() << kCopyUrlLog;
    try {
        m_services.clipboard->setText(SUPPORT_URL);
        if (popup)
            popup->setProperty("button_text", fixed_text::SUPPORT_BUTTON_COPIED);
    } catch (const std::exception& e) {
        // The address stays readable in the popup and the browser still opens; only say so.
        qCWarning(lcMain).noquote()
            << QStringLiteral("Error al copiar al portapapeles: %1").arg(errorText(e));
        show_copy_feedback(fixed_text::COPY_ERROR);
    }
    // The popup is the timer's context: a popup already gone is simply not closed again.
    if (popup)
        m_services.scheduler->singleShot(SUPPORT_CLOSE_MS, popup,
                                         [popup] { QMetaObject::invokeMethod(popup, "close"); });
    qCInfo(lcMain).noquote() << kBrowserLog;
    // The context is this screen and not the popup, so the browser opens even when the popup was
    // closed by hand before the delay ran out.
    m_services.scheduler->singleShot(SUPPORT_BROWSER_MS, this,
                                     [this] { m_services.openUrl(QUrl(SUPPORT_URL)); });
}

void MainScreen::open_add_account() {
    emit navigationRequested(QStringLiteral("add_account"), QStringLiteral("left"));
}

// ---- search and keyboard --------------------------------------------------------------------

void MainScreen::setSearchText(const QString& text) {
    if (text == m_searchText)
        return;
    m_searchText = text;
    // The model is filtered before the signal, so a handler that looks at the rows sees the ones
    // that match the new text.
    m_model.setFilter(text);
    emit search_textChanged();
}

bool MainScreen::selectionVisible() const {
    return m_model.selectedRow() >= 0;
}

void MainScreen::select_adjacent(int step) {
    const int n = m_model.count();
    if (n == 0 || step == 0)
        return;
    const int current = m_model.selectedRow();
    const int next = current < 0 ? (step > 0 ? 0 : n - 1) : std::clamp(current + step, 0, n - 1);
    if (next != current)
        select_row(next);
}

void MainScreen::copy_selected() {
    if (selectionVisible())
        copy_token_to_clipboard();
}

void MainScreen::copy_selected_or_first() {
    if (!selectionVisible()) {
        if (m_model.count() == 0)
            return;
        // Row 0 is the first match of the current search, so typing a search and copying takes the
        // top hit. It becomes the selection, which is what the copy below reads.
        select_row(0);
    }
    copy_token_to_clipboard();
}

void MainScreen::copy_next_code() {
    if (!selectionVisible())
        return;
    const Account* selected_account = selected();
    if (otp::isCounterBased(*selected_account))
        return; // its next code is the one Generate code gives
    QString code;
    try {
        // At any time, not only while the next code shows: the code of the period after this one.
        const int period = totp_logic::period_of(*selected_account);
        const qint64 now = m_services.nowWhole();
        const int left = int(period - (now % period));
        code = otp::code_at(*selected_account, now + left);
    } catch (const std::exception&) {
        return; // a record that cannot produce a code shows no next code either
    }
    copyCode(code, *selected_account);
}

void MainScreen::edit_selected() {
    if (selectionVisible())
        edit_account(*selected());
}

void MainScreen::delete_selected() {
    if (selectionVisible())
        delete_account(Account(*selected()));
}

bool MainScreen::on_keyboard(int key) {
    // The key counts as handled only when it cleared a search on the current screen. In the other
    // cases false tells the caller that it was not used here.
    if (key == 27 && isCurrent() && !m_searchText.isEmpty()) {
        setSearchText(QString());
        return true;
    }
    return false;
}
