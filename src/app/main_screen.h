// The main screen: the account list, the selected account's live code and countdown,
// copying, the feedback popups and the commands of its top bar.
#pragma once

#include "account_list_model.h"
#include "app_services.h"
#include "core/account.h"
#include "core/accounts_store.h"
#include "delete_undo.h"
#include "fixed_texts.h"
#include "screen_manager.h"
#include "usage_log.h"

#include <QColor>
#include <QTimer>
#include <functional>
#include <optional>

class AccountsRepository;

class MainScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(QString account_name_text READ accountNameText NOTIFY account_name_textChanged)
    Q_PROPERTY(QString otp_text READ otpText NOTIFY otp_textChanged)
    Q_PROPERTY(QString time_left_text READ timeLeftText NOTIFY time_left_textChanged)
    Q_PROPERTY(QColor time_left_color READ timeLeftColor NOTIFY time_left_colorChanged)
    Q_PROPERTY(int time_left READ timeLeft NOTIFY time_leftChanged)
    Q_PROPERTY(int time_max READ timeMax NOTIFY time_maxChanged)
    Q_PROPERTY(int progress_max READ progressMax NOTIFY progress_maxChanged)
    Q_PROPERTY(bool has_selection READ hasSelection NOTIFY has_selectionChanged)
    Q_PROPERTY(bool code_valid READ codeValid NOTIFY code_validChanged)
    // The selected account's codes come from its counter: none is shown until one is asked for.
    Q_PROPERTY(bool counter_based READ counterBased NOTIFY counter_basedChanged)
    Q_PROPERTY(AccountFilterModel* accounts_model READ accountsModel CONSTANT)
    Q_PROPERTY(double scroll_height READ scrollHeight NOTIFY scroll_heightChanged)
    Q_PROPERTY(QString support_url READ supportUrl CONSTANT)
    Q_PROPERTY(QString support_title READ supportTitle CONSTANT)
    Q_PROPERTY(QString support_message READ supportMessage CONSTANT)
    Q_PROPERTY(QString support_button_text READ supportButtonText CONSTANT)
    Q_PROPERTY(QString export_feedback_title READ exportFeedbackTitle CONSTANT)
    // The search: the rows show only the accounts that match it.
    Q_PROPERTY(QString search_text READ searchText WRITE setSearchText NOTIFY search_textChanged)
    Q_PROPERTY(QString no_matches_text READ noMatchesText CONSTANT)
    // "Next: 123 456" in the last seconds of a period, empty otherwise.
    Q_PROPERTY(QString next_code_text READ nextCodeText NOTIFY next_code_textChanged)
    Q_PROPERTY(DeleteUndo* undo READ undo CONSTANT)
    Q_PROPERTY(QString load_error READ loadError NOTIFY load_errorChanged)
    Q_PROPERTY(QString load_error_message READ loadErrorMessage NOTIFY load_error_messageChanged)
    Q_PROPERTY(bool can_restore_backup READ canRestoreBackup NOTIFY can_restore_backupChanged)
    // The file that could not be read is a protected one: a new list asks for its password.
    Q_PROPERTY(bool damaged_file_protected READ damagedFileProtected NOTIFY load_errorChanged)
    // Why the password given for a new list was not taken; empty when it was.
    Q_PROPERTY(QString new_list_status READ newListStatus NOTIFY new_list_statusChanged)
    // The system clock is not set automatically, and the banner that says so was not dismissed.
    Q_PROPERTY(bool clock_warning READ clockWarning NOTIFY clock_warningChanged)
    // The group whose accounts the list shows; empty: all of them.
    Q_PROPERTY(
        QString group_filter READ groupFilter WRITE setGroupFilter NOTIFY group_filterChanged)
    // The order of the rows (AccountFilterModel::Order); the file keeps its own.
    Q_PROPERTY(int sort_order READ sortOrder WRITE setSortOrder NOTIFY sort_orderChanged)
    // Rows can be moved: the list's own order, with neither a search nor a group narrowing it.
    Q_PROPERTY(bool can_move READ canMove NOTIFY can_moveChanged)
    // The selected account's note; empty when it has none.
    Q_PROPERTY(QString note_text READ noteText NOTIFY note_textChanged)
public:
    static inline const QString NO_SELECTION_NAME = fixed_text::NO_SELECTION_NAME;
    static inline const QString NO_SELECTION_CODE = fixed_text::NO_SELECTION_CODE;
    static inline const QString NO_SELECTION_TIME = fixed_text::NO_SELECTION_TIME;
    static inline const QString INVALID_SECRET = fixed_text::INVALID_SECRET;
    static inline const QString NO_NAME = fixed_text::NO_NAME;
    static inline const QColor ACCENT =
        QColor::fromRgbF(0xF5 / 255.0, 0x43 / 255.0, 0x36 / 255.0, 1);
    static inline const QColor TEXT = QColor::fromRgbF(0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0, 1);
    static inline const QString SUPPORT_URL = fixed_text::SUPPORT_URL;
    static constexpr int SUPPORT_CLOSE_MS = 200;
    static constexpr int SUPPORT_BROWSER_MS = 500;
    // The next code shows when this many seconds or fewer are left.
    static constexpr int NEXT_CODE_SECONDS = 10;

    // Loads the accounts through `repository` (a first start writes the sample account).
    // `dataDir` is where the Android export keeps its last-resort copies.
    MainScreen(AccountsRepository* repository, const AppServices& services, const QString& dataDir,
               QObject* parent = nullptr);

    // State the operations share (names as the rest of the system knows them). The list is the
    // repository's: every change goes through it.
    const AccountList& accounts() const;
    // The selected record, read from the list (the selection is its identity); none when
    // nothing is selected.
    std::optional<Account> selected_account() const;
    // Makes `account` the selection without the steps of select_account (what resume puts
    // back): the record of the list with its identity, else the first one equal to it.
    void set_selected_account(const std::optional<Account>& account);
    QTimer* update_event() const { return m_updateEvent; } // the running 1 s tick, or null

    // Selection, display and tick. `account` is a record of the list: the one with its identity,
    // or (a record from elsewhere, an import say) the first one equal to it.
    void select_account(const Account& account);
    // Selects a record just added and asks the layout to scroll its row into view.
    void show_account(const Account& account);
    // The clock banner: shown when the clock check found the clock not synchronised, hidden for
    // the rest of the run once dismissed.
    void showClockWarning() { setClockWarning(true); }
    Q_INVOKABLE void dismiss_clock_warning() { setClockWarning(false); }
    bool clockWarning() const { return m_clockWarning; }
    void start_timer();
    Q_INVOKABLE void update_otp_display();
    void update_otp_timer(double dt = 0);
    void on_enter() override;
    void clear_selection();
    // Cancels the 1 s tick, if one runs, and forgets it (pause does this too).
    void cancelTick();

    // The list and the accounts file.
    AccountsStore& get_store() const;
    AccountsRepository* repository() const { return m_repo; }
    // Reads the file under `protection` (null: a plain file).
    void load_accounts(const AccountsStore::Protection& protection = nullptr);
    // The list read at start: at once when the screen is made, or, while the file is still being
    // read on another thread, once the window's layout is built (the layout is built meanwhile).
    void take_start_list();
    void save_accounts();
    void add_account_callback(const Account& account_data);
    // The editor's save of an edited record: replaced in place, or added when it went away.
    void replace_account(const Account& before, const Account& after);
    void delete_account(const Account& account_to_delete);
    void edit_account(const Account& account_to_edit);
    void build_accounts_list();

    // An accounts file that could not be read at start: the reason (empty when it was read), the
    // banner's text, and the ways out. Restoring and starting anew keep the damaged file as
    // accounts.json.damaged-YYYYMMDD-HHMMSS and read the file again.
    QString loadError() const;
    QString loadErrorMessage() const;
    bool canRestoreBackup() const;
    bool damagedFileProtected() const { return m_damagedFileProtected; }
    QString newListStatus() const { return m_newListStatus; }
    Q_INVOKABLE void restore_last_good_copy();
    // A new list without a password.
    Q_INVOKABLE void start_new_list();
    // A new list protected by `password` (typed twice, checked as the settings check a new
    // password): its key is asked for (protectedListRequested), and the list started under it
    // when it comes (startProtectedList).
    Q_INVOKABLE void start_protected_list(QString password, QString repeat);
    // The key for the new list, or why there is none.
    void startProtectedList(const AccountsStore::Protection& protection, const QString& error);
    // Opens the folder that holds the accounts file.
    Q_INVOKABLE void show_accounts_file();

    // Row controls: the row's record as it stood when the rows were built.
    Q_INVOKABLE void select_row(int row);
    Q_INVOKABLE void delete_row(int row);
    Q_INVOKABLE void edit_row(int row);
    // "More actions" → "Show QR code" of a row (after the question): asks for its code.
    Q_INVOKABLE void show_qr_of_row(int row);
    // The star of a row: the account becomes a favourite, or stops being one.
    Q_INVOKABLE void toggle_favorite(int row);
    // Moves the account of visible row `from` next to that of row `to`, past every row between
    // (a drag): only while rows can be moved and both rows are favourites or neither is.
    Q_INVOKABLE bool move_row(int from, int to);
    // Alt+Up (-1) and Alt+Down (+1) on the selected row.
    Q_INVOKABLE bool move_selected(int step);

    // Layout upkeep: the layout reports its sizes, the screen keeps the scrolling area below the
    // bar.
    Q_INVOKABLE void on_size(double width, double height);
    Q_INVOKABLE void set_layout_metrics(double screen_height, double top_bar_height,
                                        bool has_top_bar, bool has_main_scroll);
    void _adjust_layout_positions(double dt = 0);

    // Clipboard, feedback and top-bar commands.
    Q_INVOKABLE void copy_token_to_clipboard();
    // The current code of `account` (in the list or not selected) copied as the selection's is:
    // the one path every copy of a code takes, whoever asks for it (the window, the tray, the
    // desktop's search).
    void copy_code_of(const Account& account);
    void _copy_for_android(const QString& text);
    Q_INVOKABLE void show_copy_feedback(const QString& message);
    Q_INVOKABLE void show_export_feedback(const QString& message);
    Q_INVOKABLE void export_accounts();
    Q_INVOKABLE void open_donations();
    // The support popup's button: `popup` is that popup (it has `button_text` and close()).
    Q_INVOKABLE void copy_and_close(QObject* popup);
    Q_INVOKABLE void open_add_account();

    // Keyboard commands. Those that act on the selection do so only while its row is visible
    // (not hidden by the search).
    // Moves the selection `step` rows through the visible ones (Up -1, Down +1).
    Q_INVOKABLE void select_adjacent(int step);
    Q_INVOKABLE void copy_selected();
    // Enter in the search field: the selected account when visible, else the first visible one.
    Q_INVOKABLE void copy_selected_or_first();
    // The code of the next period, while it is shown.
    Q_INVOKABLE void copy_next_code();
    // The selected counter-based account's next code, shown once its advanced counter is saved.
    // True when a code was given.
    Q_INVOKABLE bool generate_code();
    Q_INVOKABLE void edit_selected();
    Q_INVOKABLE void delete_selected();
    // Key events of the window (27: escape clears the search); true when consumed.
    bool on_keyboard(int key);

    // Display state read by the layout.
    QString accountNameText() const { return m_accountName; }
    QString otpText() const { return m_otpText; }
    QString timeLeftText() const { return m_timeLeftText; }
    QColor timeLeftColor() const { return m_timeLeftColor; }
    int timeLeft() const { return m_timeLeft; }
    int timeMax() const { return m_timeMax; }
    int progressMax() const { return m_progressMax; }
    bool hasSelection() const { return m_shownSelection; }
    bool codeValid() const { return m_codeValid; }
    bool counterBased() const { return m_counterBased; }
    AccountFilterModel* accountsModel() { return &m_model; }
    double scrollHeight() const { return m_scrollHeight; }
    QString supportUrl() const { return fixed_text::SUPPORT_URL; }
    QString supportTitle() const { return fixed_text::SUPPORT_TITLE; }
    QString supportMessage() const {
        return fixed_text::supportMessageFor(fixed_text::SUPPORT_URL);
    }
    QString supportButtonText() const { return fixed_text::SUPPORT_BUTTON; }
    QString exportFeedbackTitle() const { return fixed_text::EXPORT_FEEDBACK_TITLE; }
    void setAccountNameText(const QString& text);
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    QString noMatchesText() const { return fixed_text::NO_MATCHES; }
    QString nextCodeText() const { return m_nextCodeText; }
    DeleteUndo* undo() const { return m_undo; }
    QString groupFilter() const { return m_model.group(); }
    void setGroupFilter(const QString& group);
    int sortOrder() const { return m_model.order(); }
    void setSortOrder(int order);
    bool canMove() const;
    QString noteText() const;
    UsageLog* usage() { return &m_usage; }

signals:
    void account_name_textChanged();
    void otp_textChanged();
    void code_validChanged();
    void counter_basedChanged();
    void time_left_textChanged();
    void time_left_colorChanged();
    void time_leftChanged();
    void time_maxChanged();
    void progress_maxChanged();
    void has_selectionChanged();
    void scroll_heightChanged();
    void search_textChanged();
    void next_code_textChanged();
    void load_errorChanged();
    void clock_warningChanged();
    void load_error_messageChanged();
    void can_restore_backupChanged();
    void new_list_statusChanged();
    void group_filterChanged();
    void sort_orderChanged();
    void can_moveChanged();
    void note_textChanged();
    // The key of a new list's password is to be derived (then given to startProtectedList).
    void protectedListRequested(const QString& password);
    // A copied code or secret: the clipboard is to be cleared of it later.
    void secretCopied(const QString& text);
    // Popups the layout opens: each call opens its own.
    void copyFeedbackRequested(const QString& message);
    void exportFeedbackRequested(const QString& message);
    void saveErrorRequested(const QString& title, const QString& message);
    // What a way out of a damaged file did.
    void noticeRequested(const QString& title, const QString& message);
    void donationsRequested(const QString& url);
    // The plain backup files were written.
    void exported();
    // The QR code of this account's link is to be shown.
    void qrRequested(const Account& account);
    // The edit control: the editor is to be filled with this record.
    void editRequested(const Account& account);
    // The selected row is to be scrolled into view.
    void selectionShowRequested();

private:
    void setClockWarning(bool shown);
    void setOtpText(const QString& text, bool valid);
    void setCountdown(const QString& text, const QColor& color);
    void setTimeLeft(int value);
    void setTimeMax(int value);
    void setProgressMax(int value);
    void syncSelectionFlag();
    // `count`: the records the file now holds (changes made since may still be on their way).
    void afterSave(qsizetype count);
    void afterOutsideChange();
    // Shows (or hides) the next code for a period that begins at `nextPeriodStart`, `left`
    // seconds from now; computed once per period unless `recompute`.
    void refreshNextCode(qint64 nextPeriodStart, int left, bool recompute);
    void setNextCode(const QString& text);
    // Puts a code on the clipboard, with the fallback and the feedback of the copy command.
    // Once it reached the clipboard, the use of `account` (whose code it is) is counted.
    void copyCode(const QString& code, const Account& account);
    bool selectionVisible() const;
    // Runs one way out of a damaged file, then reads the file again; the accounts added while
    // the file could not be read follow what was read.
    // `protection`: what the file is read under afterwards.
    void recover(const std::function<void(const QDateTime&)>& way, bool restoring,
                 const AccountsStore::Protection& protection = nullptr);
    void setNewListStatus(const QString& text);
    // The position of the list's record for `account` (see select_account), or -1.
    qsizetype indexOf(const Account& account) const;
    void setSelection(quint64 id);
    // Appends what was added while the file could not be read (see recover); how many.
    qsizetype keepAddedWhileDamaged();
    // The selected record, or null.
    const Account* selected() const;

    AccountsRepository* m_repo;
    bool m_counterBased = false;
    // The counter-based code given last, and the account it was given for (0: none shown).
    QString m_counterCode;
    quint64 m_counterCodeId = 0;
    void setCounterBased(bool on);
    AppServices m_services;
    QString m_dataDir;
    UsageLog m_usage;
    AccountListModel m_rows;
    AccountFilterModel m_model;
    quint64 m_selectedId = 0;
    bool m_startListTaken = false;
    QTimer* m_updateEvent = nullptr;
    // The selection's value while the list is replaced: found again by it when its identity went.
    std::optional<Account> m_selectionBeforeReset;
    AccountList m_addedWhileDamaged;
    bool m_damagedFileProtected = false;
    bool m_clockWarning = false;
    bool m_clockWarningDismissed = false;
    QString m_newListStatus;
    QString m_accountName;
    QString m_otpText;
    QString m_timeLeftText;
    QColor m_timeLeftColor = TEXT;
    int m_timeLeft = 30;
    int m_timeMax = 30;
    int m_progressMax = 30;
    bool m_codeValid = false;
    bool m_shownSelection = false;
    double m_screenHeight = 0;
    double m_topBarHeight = 0;
    bool m_hasTopBar = false;
    bool m_hasMainScroll = false;
    double m_scrollHeight = 0;
    QString m_searchText;
    QString m_nextCodeText;
    qint64 m_nextCodeStart = -1;
    DeleteUndo* m_undo = nullptr;
};
