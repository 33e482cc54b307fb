// Account editor: the form's three modes, save with validation, link data, copy and paste.
#include "add_account_screen.h"

#include "accounts_repository.h"
#include "core/account_form.h"
#include "core/base32.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/otp.h"
#include "core/translations.h"
#include "fixed_texts.h"
#include "sync/state.h"

#include <QFontDatabase>

namespace {
const QString kMain = QStringLiteral("main");
const QString kRight = QStringLiteral("right");

// The %1 of these two lines takes the text of the exception caught; they go to standard output,
// while the ADDSCREEN lines below go to the log.
const QString kCopyErrorLine = QStringLiteral("Error al copiar texto: %1");
const QString kPasteErrorLine = QStringLiteral("Error al pegar texto: %1");

const QString kLogPopulate = QStringLiteral("ADDSCREEN: populate_from_intent called with: %1");
const QString kLogPopulateError = QStringLiteral("ADDSCREEN: Error populating from intent: %1");
const QString kLogEnter = QStringLiteral("ADDSCREEN: on_enter - Manteniendo datos del intent");
const QString kLogLeave = QStringLiteral("ADDSCREEN: on_leave - Reset flags");
const QString kLogClear = QStringLiteral("ADDSCREEN: clear_fields - Todos los campos reseteados");
const QString kLogSaveError = QStringLiteral("ADDSCREEN: Error al guardar la cuenta: %1");

using json = nlohmann::ordered_json;

// A link value as the form shows it: text as it is, anything else in its JSON form (decimal for
// whole numbers).
QString valueText(const json& v) {
    // Text is taken out directly because dump() would put it in quotes and escape it: the string
    // "6" and the number 6 both show as 6. With the replace handler, bytes that are not valid
    // UTF-8 become a replacement character where dump() would otherwise throw.
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Whether a link value counts as given: non-empty text, a non-zero number, a true flag.
bool isFilled(const json& v) {
    if (v.is_null())
        return false;
    // Only emptiness counts here, so the text "0" is filled although the number 0 is not.
    if (v.is_string() || v.is_array() || v.is_object())
        return !v.empty();
    if (v.is_boolean())
        return v.get<bool>();
    // JSON numbers compare by value across their kinds, so 0.0 counts as not given just like 0.
    if (v.is_number())
        return v != json(0);
    return true;
}
} // namespace

// Each of the five inputs is wired to updateBusy() through its change signal, because the layout
// writes these MEMBER properties directly and no setter of this class runs. The mode is wired as
// well, since a link or an edit makes the editor busy whatever the inputs hold.
AddAccountScreen::AddAccountScreen(const AppServices& services, QObject* parent)
    : Screen(QStringLiteral("add_account"), parent), m_services(services.withDefaults()) {
    m_editingAccountData.reset();
    m_fromIntent = false;
    m_intentData.reset();
    for (auto inputChanged :
         {&AddAccountScreen::name_textChanged, &AddAccountScreen::issuer_textChanged,
          &AddAccountScreen::secret_textChanged, &AddAccountScreen::digits_textChanged,
          &AddAccountScreen::period_textChanged})
        connect(this, inputChanged, this, &AddAccountScreen::updateBusy);
    connect(this, &AddAccountScreen::modeChanged, this, &AddAccountScreen::updateBusy);
}

// ---- state helpers ---------------------------------------------------------------------------

QString AddAccountScreen::mode() const {
    // An edit is tested first, so whoever starts a link must drop the edited record before the
    // mode is announced, or it would still read "edit".
    if (m_editingAccountData)
        return QStringLiteral("edit");
    if (m_fromIntent)
        return QStringLiteral("link");
    return QStringLiteral("new");
}

QFont AddAccountScreen::monoFont() const {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// The mode is worked out from two members and not stored, so this must be called after either of
// them changes; m_lastMode remembers what was last announced. Loading a second record during an
// edit goes from "edit" to "edit" and emits nothing.
void AddAccountScreen::notifyMode() {
    const QString now = mode();
    if (now != m_lastMode) {
        m_lastMode = now;
        emit modeChanged();
    }
}

// Whether the screen is current has no signal connected here, which is why on_enter() and
// on_leave() call this themselves. One non-empty input of the five is enough to be busy, even
// without a link or an edit.
void AddAccountScreen::updateBusy() {
    const bool busy = isCurrent() && (m_fromIntent || m_editingAccountData || !m_name.isEmpty() ||
                                      !m_issuer.isEmpty() || !m_secret.isEmpty() ||
                                      !m_digits.isEmpty() || !m_period.isEmpty());
    if (busy != m_busy) {
        m_busy = busy;
        emit busyChanged(busy);
    }
}

// Gives the member itself, for reading or writing. An unknown id throws before anything is
// touched; copy and paste catch that and show their error message.
QString& AddAccountScreen::inputRef(const QString& id) {
    if (id == QLatin1String("name_input"))
        return m_name;
    if (id == QLatin1String("issuer_input"))
        return m_issuer;
    if (id == QLatin1String("secret_input"))
        return m_secret;
    if (id == QLatin1String("digits_input"))
        return m_digits;
    if (id == QLatin1String("period_input"))
        return m_period;
    throw VorlixError(QStringLiteral("The editor has no text input '%1'").arg(id));
}

QString AddAccountScreen::inputText(const QString& id) const {
    // The cast is only to share the lookup: the text is copied out and nothing is written through
    // the reference.
    return const_cast<AddAccountScreen*>(this)->inputRef(id);
}

void AddAccountScreen::setInputText(const QString& id, const QString& text) {
    QString& field = inputRef(id);
    // Writing the text a field already holds emits nothing, so inputs bound both ways settle after
    // one change.
    if (field != text) {
        field = text;
        emitInputChanged(id);
    }
}

// An id outside the five emits nothing; both callers have passed it through inputRef() first,
// which throws for such an id.
void AddAccountScreen::emitInputChanged(const QString& id) {
    if (id == QLatin1String("name_input"))
        emit name_textChanged();
    else if (id == QLatin1String("issuer_input"))
        emit issuer_textChanged();
    else if (id == QLatin1String("secret_input"))
        emit secret_textChanged();
    else if (id == QLatin1String("digits_input"))
        emit digits_textChanged();
    else if (id == QLatin1String("period_input"))
        emit period_textChanged();
}

// All five members are set before the first signal, so a slot that reads several of them never
// sees half of the old form. The signals are sent even for values that stayed the same. The icon
// choice is emptied too, so a caller with an icon to show must set it after this call.
void AddAccountScreen::setForm(const QString& name, const QString& issuer, const QString& secret,
                               const QString& digits, const QString& period) {
    m_name = name;
    m_issuer = issuer;
    m_secret = secret;
    m_digits = digits;
    m_period = period;
    emit name_textChanged();
    emit issuer_textChanged();
    emit secret_textChanged();
    emit digits_textChanged();
    emit period_textChanged();
    setIconChoice({});
}

void AddAccountScreen::setIconChoice(const QString& choice) {
    if (choice != m_iconChoice) {
        m_iconChoice = choice;
        emit icon_choiceChanged();
    }
}

void AddAccountScreen::setExtraFields(const Account& record) {
    m_type = record.type();
    m_algorithm = record.algorithm();
    // A record that is not counter-based leaves the counter blank instead of showing a number that
    // has no use.
    m_counter = otp::isCounterBased(record) ? QString::number(record.counter()) : QString();
    m_groups = record.groups().join(QStringLiteral(", "));
    m_note = record.note();
    // One signal serves all five members above, as their properties share it. formLoaded comes
    // last and announces the whole form, so setForm() has to run before this method.
    emit kindsChanged();
    emit formLoaded();
}

// The groups are cut at the commas and empty pieces dropped, but spaces stay: "Work, Home,," gives
// "Work" and " Home". The icon choice is not among these fields; on_save_account() adds it to the
// record afterwards.
account_form::Fields AddAccountScreen::fields() const {
    return {.name = m_name,
            .issuer = m_issuer,
            .secret = m_secret,
            .digits = m_digits,
            .period = m_period,
            .type = m_type,
            .algorithm = m_algorithm,
            .counter = m_counter,
            .groups = m_groups.split(u',', Qt::SkipEmptyParts),
            .note = m_note};
}

void AddAccountScreen::setStatus(const QString& text, const QColor& color) {
    if (text == m_status && color == m_statusColor)
        return;
    // Both differences are noted before the members are overwritten, and both members are set
    // before either signal, so a slot sees the new text together with its own colour.
    const bool textChanged = text != m_status;
    const bool colorChanged = color != m_statusColor;
    m_status = text;
    m_statusColor = color;
    if (textChanged)
        emit status_textChanged();
    if (colorChanged)
        emit status_colorChanged();
}

void AddAccountScreen::setSaveGlyph(const QString& glyph) {
    if (glyph != m_saveGlyph) {
        m_saveGlyph = glyph;
        emit save_glyphChanged();
    }
}

// ---- modes -----------------------------------------------------------------------------------

void AddAccountScreen::setChangedElsewhere(const QString& how) {
    if (how != m_changedElsewhere) {
        m_changedElsewhere = how;
        emit changed_elsewhereChanged();
    }
}

// Compares the copy taken when the editor was filled with the record as the list has it now. It
// only sets a mark and leaves the form alone; the mark is emptied when the editor is filled or
// cleared.
void AddAccountScreen::checkEditedRecord() {
    if (!m_editingAccountData || !m_accounts)
        return;
    const AccountList& list = m_accounts();
    const qsizetype at = AccountsRepository::indexOfRecord(list, *m_editingAccountData);
    // A record without an id that is no longer found may as well have been changed: nothing is
    // said of it.
    if (at < 0 && syncing::idOf(*m_editingAccountData).isEmpty())
        return;
    // A record found by its identity or id may still differ in content. The JSON is compared only
    // when sharesValueWith() does not already settle it, and equal JSON sets no mark.
    if (at < 0)
        setChangedElsewhere(QStringLiteral("deleted"));
    else if (!list[at].sharesValueWith(*m_editingAccountData) &&
             list[at].json() != m_editingAccountData->json())
        setChangedElsewhere(QStringLiteral("changed"));
}

void AddAccountScreen::load_account_data(const Account& account) {
    setChangedElsewhere(QString());
    m_editingAccountData = account;
    m_fromIntent = false;
    notifyMode();
    const json& j = account.json();
    // A value that is present is shown as stored, even a 0; the fallback is only for a missing
    // key. The contains() test is required, because operator[] on a const JSON object must not be
    // given an absent key.
    const auto number = [&j](const char* key, int fallback) {
        if (j.is_object() && j.contains(key))
            return valueText(j[key]);
        return QString::number(fallback);
    };
    setForm(account.text("name"), account.text("issuer"), account.text("secret"),
            number("digits", 6), number("period", 30));
    setExtraFields(account);
    // Comes after setForm(), which empties the icon choice.
    setIconChoice(account.icon());
    setSaveGlyph(GLYPH_PENCIL);
}

void AddAccountScreen::populate_from_intent(const Account& account) {
    qCInfo(lcMain).noquote() << kLogPopulate.arg(account.redacted());
    m_fromIntent = true;
    m_intentData = account;
    // A link ends an edit in progress: its save adds a record instead of replacing one.
    m_editingAccountData.reset();
    setChangedElsewhere(QString());
    // Announced only after the edited record is dropped, since mode() would otherwise still answer
    // "edit". Link mode is on before the data is read, so it also holds when reading fails and the
    // error status is shown.
    notifyMode();
    try {
        const json& j = account.json();
        // Without this test, data that is not an object would pass for an empty link: find() would
        // match nothing and the defaults would fill the form.
        if (!j.is_object())
            throw VorlixError(QStringLiteral("The link data is not a record"));
        // These stand for the keys that are missing or not filled: a link with digits 0 and no
        // period puts 6 and 30 in the form.
        QString fields[5] = {QString(), QString(), QString(), QStringLiteral("6"),
                             QStringLiteral("30")};
        const char* keys[5] = {"name", "issuer", "secret", "digits", "period"};
        for (int i = 0; i < 5; ++i) {
            auto it = j.find(keys[i]);
            if (it != j.end() && isFilled(*it))
                fields[i] = valueText(*it);
        }
        setForm(fields[0], fields[1], fields[2], fields[3], fields[4]);
        setExtraFields(account);

        // The status names the settings when they differ from 6 and 30. A link with digits 8 and
        // no period gives 8 and 30, so the configured text is shown with both numbers.
        const json digits = j.contains("digits") ? j["digits"] : json(6);
        const json period = j.contains("period") ? j["period"] : json(30);
        QString status = fixed_text::LINK_LOADED;
        if (digits == json(6) && period == json(30))
            status += fixed_text::LINK_DEFAULTS;
        else
            status += fixed_text::LINK_CONFIGURED.arg(valueText(digits), valueText(period));
        setStatus(status, GREEN);
    } catch (const std::exception& e) {
        qCCritical(lcMain).noquote() << kLogPopulateError.arg(errorText(e));
        setStatus(fixed_text::LINK_ERROR, RED);
    }
}

// Runs in three steps: the form is built into a record or an error message, the record is checked
// against the list for the same secret, then it is stored. An exception on the way is logged and
// leaves the status as it was.
void AddAccountScreen::on_save_account() {
    try {
        auto result = account_form::build_account(fields());
        if (const QString* message = std::get_if<QString>(&result)) {
            // The form stays as typed so the user can correct it.
            setStatus(*message, RED);
            return;
        }
        // An edit replaces the keys the form shows and keeps the record's others where they are.
        Account record = m_editingAccountData ? account_form::apply_form(*m_editingAccountData,
                                                                         std::get<Account>(result))
                                              : std::get<Account>(std::move(result));
        record.setOptionalKey("icon", m_iconChoice.toStdString());
        // The finished record is set aside and the save ends here without storing. add_anyway()
        // later stores this copy as it was built, without reading the form again; keep_editing(),
        // leaving the screen or clearing the form drops it.
        if (const std::optional<Account> same = sameSecret(record)) {
            m_heldBack = record;
            const QString question =
                same->issuer().isEmpty()
                    ? translations::lookup(QStringLiteral("duplicate.question")).arg(same->name())
                    : translations::lookup(QStringLiteral("duplicate.question_issuer"))
                          .arg(same->name(), same->issuer());
            emit duplicateQuestionRequested(question);
            return;
        }
        store(record);
    } catch (const std::exception& e) {
        qCCritical(lcMain).noquote() << kLogSaveError.arg(errorText(e));
    }
}

void AddAccountScreen::add_anyway() {
    // The held record is taken out before it is stored, so a second call finds nothing and cannot
    // save it twice.
    if (std::optional<Account> record = std::exchange(m_heldBack, std::nullopt)) {
        try {
            store(*record);
        } catch (const std::exception& e) {
            qCCritical(lcMain).noquote() << kLogSaveError.arg(errorText(e));
        }
    }
}

void AddAccountScreen::store(const Account& record) {
    if (m_editingAccountData) {
        // The signal goes out before on_cancel(), which drops the edited record passed here as
        // `before`, empties the form and asks to go back to the main screen.
        emit editedRecordSaved(*m_editingAccountData, record);
        on_cancel();
    } else {
        emit newRecordSaved(record);
    }
    // The link flag falls after newRecordSaved, so a slot called directly still finds
    // from_intent() true; the mode then returns to "new".
    if (m_fromIntent) {
        m_fromIntent = false;
        notifyMode();
    }
}

// Keys are compared as decoded bytes and not as typed, so two spellings that decode to the same
// key match. The first match in list order is returned as a copy.
std::optional<Account> AddAccountScreen::sameSecret(const Account& record) const {
    if (!m_accounts)
        return std::nullopt;
    const QByteArray key = base32::decode(record.secret());
    const AccountList& list = m_accounts();
    // The record being edited, as it is now (changed elsewhere meanwhile or not).
    const qsizetype edited =
        m_editingAccountData ? AccountsRepository::indexOfRecord(list, *m_editingAccountData) : -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Account& account = list[i];
        // When nothing is being edited, or the edited record is gone from the list, `edited` is -1
        // and no record is skipped.
        if (i == edited)
            continue;
        // A stored secret that does not decode holds no key to compare.
        if (base32::isValidBase32(account.secret()) && base32::decode(account.secret()) == key)
            return account;
    }
    return std::nullopt;
}

// Serves the cancel button and also ends a saved edit, called from store(). Both branches empty
// the form and the mode's data, and both then ask for the main screen.
void AddAccountScreen::on_cancel() {
    if (m_fromIntent) {
        clear_fields();
    } else {
        m_editingAccountData.reset();
        setChangedElsewhere(QString());
        notifyMode();
        setSaveGlyph(GLYPH_CHECK);
        setForm({}, {}, {}, {}, {});
        setExtraFields(Account());
        setStatus({});
    }
    emit navigationRequested(kMain, kRight);
}

// A link or an edit has to be loaded before the screen is entered: with neither, the form is
// emptied for a new record. An edit is left untouched here, as load_account_data() has already set
// its fields and glyph.
void AddAccountScreen::on_enter() {
    if (!m_editingAccountData && !m_fromIntent) {
        setForm({}, {}, {}, {}, {});
        setExtraFields(Account());
        setStatus({});
        setSaveGlyph(GLYPH_CHECK);
    } else if (m_fromIntent) {
        setSaveGlyph(GLYPH_CHECK);
        qCInfo(lcMain).noquote() << kLogEnter;
    }
    updateBusy();
}

// The link ends here but an edit does not: the edited record and the inputs stay, so returning
// resumes the edit. After a link, the mode is "new" and the next on_enter() empties the form.
void AddAccountScreen::on_leave() {
    m_heldBack.reset();
    setStatus({});
    m_fromIntent = false;
    m_intentData.reset();
    notifyMode();
    qCInfo(lcMain).noquote() << kLogLeave;
    updateBusy();
}

// Returns to an empty new record from any mode, without leaving the screen. The mode is announced
// once, after both the link and the edited record are dropped, so no mode in between is signalled.
void AddAccountScreen::clear_fields() {
    m_heldBack.reset();
    setForm({}, {}, {}, {}, {});
    setExtraFields(Account());
    setStatus({});
    m_fromIntent = false;
    m_intentData.reset();
    m_editingAccountData.reset();
    setChangedElsewhere(QString());
    notifyMode();
    qCInfo(lcMain).noquote() << kLogClear;
}

// Returns true only when the key was used, which needs this screen to be the current one.
bool AddAccountScreen::on_keyboard(int key) {
    if (key == 27 && isCurrent()) {
        on_cancel();
        return true;
    }
    return false;
}

// ---- copy and paste per field ----------------------------------------------------------------

void AddAccountScreen::copy_text_to_clipboard(const QString& text_input_id) {
    try {
        const QString text = inputText(text_input_id);
        // An empty field leaves the clipboard as it is and shows no feedback.
        if (text.isEmpty())
            return;
        // The secret is a key to the account: marked for clipboard managers and cleared later.
        if (text_input_id == QLatin1String("secret_input")) {
            m_services.clipboard->setSecretText(text);
            // The text goes with the signal so that the receiver knows what to clear from the
            // clipboard later.
            emit secretCopied(text);
        } else {
            m_services.clipboard->setText(text);
        }
        show_copy_feedback(fixed_text::COPIED);
    } catch (const std::exception& e) {
        logging::printStdout(kCopyErrorLine.arg(errorText(e)));
        show_copy_feedback(fixed_text::EDITOR_COPY_ERROR);
    }
}

void AddAccountScreen::paste_text_from_clipboard(const QString& text_input_id) {
    try {
        const QString text = m_services.clipboard->text();
        if (text.isEmpty())
            return;
        // The pasted text replaces the whole field, unchanged; the cursor goes after it.
        QString& field = inputRef(text_input_id);
        // Pasting what the field already holds emits no change, but the cursor is still moved to
        // the end.
        if (field != text) {
            field = text;
            emitInputChanged(text_input_id);
        }
        // Sent after the change signal, so the input has the new text before the cursor is placed.
        // The position counts UTF-16 units, as QString does.
        emit cursorRequested(text_input_id, int(text.size()));
    } catch (const std::exception& e) {
        logging::printStdout(kPasteErrorLine.arg(errorText(e)));
        show_copy_feedback(fixed_text::PASTE_ERROR);
    }
}

void AddAccountScreen::show_copy_feedback(const QString& message) {
    // Both screens share one feedback popup: the main screen's.
    emit copyFeedbackRequested(message);
}
