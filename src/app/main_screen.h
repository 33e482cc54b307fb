// The main screen: the account list, the selected account's live code and countdown,
// copying, the feedback popups and the commands of its top bar.
#pragma once

#include "account_list_model.h"
#include "core/account.h"
#include "screen_manager.h"

#include <QColor>
#include <QTimer>
#include <optional>

class OTPApp;
class AccountsStore;

class MainScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    Q_PROPERTY(QString account_name_text READ accountNameText NOTIFY accountNameChanged)
    Q_PROPERTY(QString otp_text READ otpText NOTIFY otpTextChanged)
    Q_PROPERTY(QString time_left_text READ timeLeftText NOTIFY countdownChanged)
    Q_PROPERTY(QColor time_left_color READ timeLeftColor NOTIFY countdownChanged)
    Q_PROPERTY(int time_left READ timeLeft NOTIFY time_leftChanged)
    Q_PROPERTY(int time_max READ timeMax NOTIFY time_maxChanged)
    Q_PROPERTY(int progress_max READ progressMax NOTIFY progressMaxChanged)
    Q_PROPERTY(bool has_selection READ hasSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool code_valid READ codeValid NOTIFY otpTextChanged)
    Q_PROPERTY(AccountListModel* accounts_model READ accountsModel CONSTANT)
    Q_PROPERTY(double scroll_height READ scrollHeight NOTIFY layoutChanged)
    Q_PROPERTY(QString support_url READ supportUrl CONSTANT)
    Q_PROPERTY(QString support_title READ supportTitle CONSTANT)
    Q_PROPERTY(QString support_message READ supportMessage CONSTANT)
    Q_PROPERTY(QString support_button_text READ supportButtonText CONSTANT)
public:
    static inline const QString NO_SELECTION_NAME = QStringLiteral("Selecciona una cuenta");
    static inline const QString NO_SELECTION_CODE = QStringLiteral("--- ---");
    static inline const QString NO_SELECTION_TIME = QStringLiteral("30s");
    static inline const QString INVALID_SECRET = QStringLiteral("Invalid secret");
    static inline const QString NO_NAME = AccountListModel::NO_NAME;
    static inline const QColor ACCENT =
        QColor::fromRgbF(0xF5 / 255.0, 0x43 / 255.0, 0x36 / 255.0, 1);
    static inline const QColor TEXT = QColor::fromRgbF(0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0, 1);

    static inline const QString COPIED = QStringLiteral("¡Copiado!");
    static inline const QString COPY_ERROR = QStringLiteral("Error al copiar");
    static inline const QString CLIP_LABEL = QStringLiteral("OTP Token");
    static inline const QString SAVE_ERROR_TITLE = QStringLiteral("Accounts not saved");
    static inline const QString SAVE_ERROR_TEXT =
        QStringLiteral("Error saving accounts: changes are kept only until the app closes");

    static inline const QString SUPPORT_URL =
        QStringLiteral("https://" VORLIX_SUPPORT_HOST "/support-this-project");
    static inline const QString SUPPORT_TITLE = QStringLiteral("Why support this project?");
    static inline const QString SUPPORT_BUTTON = QStringLiteral("Copy URL to Clipboard");
    static inline const QString SUPPORT_BUTTON_COPIED = QStringLiteral("URL Copied to Clipboard!");
    static QString supportMessageFor(const QString& url) {
        return QStringLiteral("Support Development\nVisit us and review the details:\n\n") + url;
    }
    static constexpr int SUPPORT_CLOSE_MS = 200;
    static constexpr int SUPPORT_BROWSER_MS = 500;

    explicit MainScreen(OTPApp* app, QObject* parent = nullptr);

    // State the operations share (names as the rest of the system knows them).
    AccountList accounts;
    std::optional<Account> selected_account;
    QTimer* update_event = nullptr; // the running 1 s tick, or null

    // Selection, display and tick.
    void select_account(const Account& account);
    void start_timer();
    Q_INVOKABLE void update_otp_display();
    void update_otp_timer(double dt = 0);
    void on_enter() override;
    void clear_selection();
    // Cancels the 1 s tick, if one runs, and forgets it (pause does this too).
    void cancelTick();

    // The list and the accounts file.
    AccountsStore get_store() const;
    void load_accounts();
    void save_accounts();
    void add_account_callback(const Account& account_data);
    void delete_account(const Account& account_to_delete);
    void edit_account(const Account& account_to_edit);
    void build_accounts_list();

    // Row controls: the row's record as it stood when the rows were built.
    Q_INVOKABLE void select_row(int row);
    Q_INVOKABLE void delete_row(int row);
    Q_INVOKABLE void edit_row(int row);

    // Layout upkeep: the layout reports its sizes, the screen keeps the scrolling area below the
    // bar.
    Q_INVOKABLE void on_size(double width, double height);
    Q_INVOKABLE void set_layout_metrics(double screen_height, double top_bar_height,
                                        bool has_top_bar, bool has_main_scroll);
    void _adjust_layout_positions(double dt = 0);

    // Clipboard, feedback and top-bar commands.
    Q_INVOKABLE void copy_token_to_clipboard();
    void _copy_for_android(const QString& text);
    Q_INVOKABLE void show_copy_feedback(const QString& message);
    Q_INVOKABLE void show_export_feedback(const QString& message);
    Q_INVOKABLE void export_accounts();
    Q_INVOKABLE void open_donations();
    // The support popup's button: `popup` is that popup (it has `button_text` and close()).
    Q_INVOKABLE void copy_and_close(QObject* popup);
    Q_INVOKABLE void open_add_account();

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
    AccountListModel* accountsModel() { return &m_model; }
    double scrollHeight() const { return m_scrollHeight; }
    QString supportUrl() const { return SUPPORT_URL; }
    QString supportTitle() const { return SUPPORT_TITLE; }
    QString supportMessage() const { return supportMessageFor(SUPPORT_URL); }
    QString supportButtonText() const { return SUPPORT_BUTTON; }
    OTPApp* app() const { return m_app; }
    void setAccountNameText(const QString& text);

signals:
    void accountNameChanged();
    void otpTextChanged();
    void countdownChanged();
    void time_leftChanged();
    void time_maxChanged();
    void progressMaxChanged();
    void selectionChanged();
    void layoutChanged();
    // Popups the layout opens: each call opens its own.
    void copyFeedbackRequested(const QString& message);
    void exportFeedbackRequested(const QString& message);
    void saveErrorRequested(const QString& title, const QString& message);
    void donationsRequested(const QString& url);

private:
    void setOtpText(const QString& text, bool valid);
    void setCountdown(const QString& text, const QColor& color);
    void setTimeLeft(int value);
    void setTimeMax(int value);
    void setProgressMax(int value);
    void syncSelectionFlag();

    OTPApp* m_app;
    AccountListModel m_model;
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
};
