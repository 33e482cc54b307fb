// The account editor: new, edit and link modes over one validated form.
#pragma once

#include "core/account_form.h"

#include "app_services.h"
#include "core/account.h"
#include "screen_manager.h"

#include <QColor>
#include <QFont>
#include <functional>
#include <optional>

class AddAccountScreen : public Screen {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Created by the application")
    // The five form values; the layout's text inputs bind to them both ways.
    Q_PROPERTY(QString name_text MEMBER m_name NOTIFY name_textChanged)
    Q_PROPERTY(QString issuer_text MEMBER m_issuer NOTIFY issuer_textChanged)
    Q_PROPERTY(QString secret_text MEMBER m_secret NOTIFY secret_textChanged)
    Q_PROPERTY(QString digits_text MEMBER m_digits NOTIFY digits_textChanged)
    Q_PROPERTY(QString period_text MEMBER m_period NOTIFY period_textChanged)
    // The record's `icon` key as the form sets it: a slug, "none", or empty for the icon found for
    // the issuer.
    Q_PROPERTY(QString icon_choice READ iconChoice WRITE setIconChoice NOTIFY icon_choiceChanged)
    // Under "Advanced": "totp", "hotp" or "steam"; "SHA1", "SHA256" or "SHA512"; the counter.
    Q_PROPERTY(QString type_text MEMBER m_type NOTIFY kindsChanged)
    Q_PROPERTY(QString algorithm_text MEMBER m_algorithm NOTIFY kindsChanged)
    Q_PROPERTY(QString counter_text MEMBER m_counter NOTIFY kindsChanged)
    // The groups as typed, separated by commas, and the note.
    Q_PROPERTY(QString groups_text MEMBER m_groups NOTIFY kindsChanged)
    Q_PROPERTY(QString note_text MEMBER m_note NOTIFY kindsChanged)
    Q_PROPERTY(QString status_text READ statusText NOTIFY status_textChanged)
    Q_PROPERTY(QColor status_color READ statusColor NOTIFY status_colorChanged)
    Q_PROPERTY(QString save_glyph READ saveGlyph NOTIFY save_glyphChanged)
    // "new", "edit" or "link", following editing_account_data and from_intent.
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    // The editor is shown and holds a link or input not saved yet: what arrives from outside waits.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)
    // The record being edited was changed ("changed") or deleted ("deleted") elsewhere (on another
    // device, by another program) since the editor was filled; empty when it was not. A save
    // still saves the fields changed here, onto the record as it is now.
    Q_PROPERTY(QString changed_elsewhere READ changedElsewhere NOTIFY changed_elsewhereChanged)
    // The system's fixed-pitch font, for the secret.
    Q_PROPERTY(QFont mono_font READ monoFont CONSTANT)
public:
    static inline const QString GLYPH_CHECK = QString(QChar(0xF12C));
    static inline const QString GLYPH_PENCIL = QString(QChar(0xF3EB));
    static inline const QColor RED = QColor::fromRgbF(1, 0, 0, 1);
    static inline const QColor GREEN = QColor::fromRgbF(0, 0.5, 0, 1);

    explicit AddAccountScreen(const AppServices& services, QObject* parent = nullptr);

    // What the form holds (names as the rest of the system knows them), set by the operations
    // below: the record being edited, and whether (and which) record came from a link.
    const std::optional<Account>& editing_account_data() const { return m_editingAccountData; }
    bool from_intent() const { return m_fromIntent; }
    const std::optional<Account>& intent_data() const { return m_intentData; }

    void load_account_data(const Account& account_to_edit);
    void populate_from_intent(const Account& account_data);
    Q_INVOKABLE void on_save_account();
    Q_INVOKABLE void on_cancel();
    void on_enter() override;
    void on_leave() override;
    void clear_fields();
    bool on_keyboard(int key);

    Q_INVOKABLE void copy_text_to_clipboard(const QString& text_input_id);
    Q_INVOKABLE void paste_text_from_clipboard(const QString& text_input_id);
    void show_copy_feedback(const QString& message);

    // The list a save compares its secret with; unset, no save asks.
    void setAccountsSource(std::function<const AccountList&()> accounts) {
        m_accounts = std::move(accounts);
    }
    // The answers to duplicateQuestionRequested: save the record held back, or keep editing.
    Q_INVOKABLE void add_anyway();
    Q_INVOKABLE void keep_editing() { m_heldBack.reset(); }

    QString iconChoice() const { return m_iconChoice; }
    void setIconChoice(const QString& choice);
    QString statusText() const { return m_status; }
    QColor statusColor() const { return m_statusColor; }
    QString saveGlyph() const { return m_saveGlyph; }
    QString mode() const;
    QFont monoFont() const;
    bool isBusy() const { return m_busy; }
    QString changedElsewhere() const { return m_changedElsewhere; }
    // Another writer's list was taken in: the record being edited is looked up in it again.
    void checkEditedRecord();

    // The value of the input with that layout id; throws VorlixError for an unknown id.
    QString inputText(const QString& text_input_id) const;
    void setInputText(const QString& text_input_id, const QString& text);

signals:
    void name_textChanged();
    void issuer_textChanged();
    void secret_textChanged();
    void digits_textChanged();
    void period_textChanged();
    void icon_choiceChanged();
    void kindsChanged();
    // The form was filled anew (a record to edit, a link, or empty fields).
    void formLoaded();
    void status_textChanged();
    void status_colorChanged();
    void save_glyphChanged();
    void modeChanged();
    void busyChanged(bool busy);
    void changed_elsewhereChanged();
    // After a paste the layout puts the cursor of that input at `position`.
    void cursorRequested(const QString& text_input_id, int position);
    // A save: a new record (new and link modes), or an edited one that replaces `before`.
    void newRecordSaved(const Account& record);
    void editedRecordSaved(const Account& before, const Account& after);
    // Copy and paste feedback, shown by the shared feedback popup.
    void copyFeedbackRequested(const QString& message);
    // The secret field was copied: the clipboard is to be cleared of it later.
    void secretCopied(const QString& text);
    // A save whose secret is already in the list waits for add_anyway() or keep_editing().
    void duplicateQuestionRequested(const QString& question);

protected:
    QString& inputRef(const QString& text_input_id);
    void setForm(const QString& name, const QString& issuer, const QString& secret,
                 const QString& digits, const QString& period);
    void setStatus(const QString& text, const QColor& color);
    void setStatus(const QString& text) { setStatus(text, m_statusColor); }
    void setSaveGlyph(const QString& glyph);
    void notifyMode();
    void updateBusy();
    // The change signal of the input with that layout id.
    void emitInputChanged(const QString& text_input_id);
    // The first record of the list (the one being edited aside) holding the same key bytes.
    std::optional<Account> sameSecret(const Account& record) const;
    void store(const Account& record);

    AppServices m_services;
    QString m_name, m_issuer, m_secret, m_digits, m_period;
    QString m_iconChoice;
    QString m_type, m_algorithm, m_counter, m_groups, m_note;
    // The form's fields beside the five (all of them empty: a new time-based SHA1 record).
    void setExtraFields(const Account& record);
    account_form::Fields fields() const;
    QString m_status;
    QColor m_statusColor = RED;
    QString m_saveGlyph = GLYPH_CHECK;
    QString m_lastMode = QStringLiteral("new");
    bool m_busy = false;
    std::optional<Account> m_editingAccountData;
    bool m_fromIntent = false;
    std::optional<Account> m_intentData;
    std::function<const AccountList&()> m_accounts;
    std::optional<Account> m_heldBack;
    QString m_changedElsewhere;
    void setChangedElsewhere(const QString& how);
};
