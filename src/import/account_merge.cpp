// Merge of imported entries: statuses by value comparison, hashed so large lists stay fast.
#include "import/account_merge.h"

#include "core/totp_logic.h"

#include <QHash>
#include <QSet>

namespace account_import {
namespace {
using Json = nlohmann::ordered_json;

const QString kNew = QStringLiteral("new");
const QString kPresent = QStringLiteral("already present");
const QString kSameSecret = QStringLiteral("same secret as %1");

// The length before the bytes keeps joined fields apart: "ab" then "c" gives s2:abs1:c, while "a"
// then "bc" gives s1:as2:bc, so the two never compare equal.
void appendField(QByteArray& key, char kind, const QByteArray& bytes) {
    key += kind;
    key += QByteArray::number(bytes.size());
    key += ':';
    key += bytes;
}

// A member as the readers of a record see it: `fallback` when missing.
void appendMember(QByteArray& key, const Json& record, const char* name, const Json& fallback) {
    const auto it = record.find(name);
    const Json& value = it == record.end() ? fallback : *it;
    // The kind letter makes the JSON type count: the number 6 becomes n1:6, the string "6" becomes
    // s1:6. What is neither a string nor an integer is compared by its dumped text, where invalid
    // UTF-8 is replaced instead of throwing.
    if (value.is_string())
        appendField(key, 's', QByteArray::fromStdString(value.get_ref<const std::string&>()));
    else if (value.is_number_integer())
        appendField(key, 'n', QByteArray::number(value.get<qint64>()));
    else
        appendField(
            key, 'j',
            QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace)));
}

// The secret as the key bytes it stands for, so case, blanks and padding do not count; a secret
// that does not decode compares as its text.
QByteArray secretKey(const Json& record) {
    QByteArray key;
    const auto it = record.find("secret");
    if (it != record.end() && it->is_string()) {
        const QString text = QString::fromStdString(it->get_ref<const std::string&>());
        try {
            appendField(key, 'b', totp_logic::decode_base32(text));
            return key;
        } catch (const std::exception&) {
        }
    }
    // Reached with `key` still empty, because a failing decode throws before appendField runs. A
    // missing secret becomes j4:null, so records without one share a key.
    appendMember(key, record, "secret", Json());
    return key;
}

// The five values with the readers' defaults, the secret as its key bytes.
QByteArray recordKey(const Json& record, const QByteArray& secret) {
    // Starting from the secret's key saves decoding it again. The member order is part of the key
    // and must be the same for every record. A record without digits equals one with 6, but a
    // missing name (null) differs from an empty one.
    QByteArray key = secret;
    appendMember(key, record, "name", Json());
    appendMember(key, record, "issuer", Json(""));
    appendMember(key, record, "digits", Json(6));
    appendMember(key, record, "period", Json(30));
    return key;
}
} // namespace

QString Candidate::statusText() const {
    switch (status) {
    case Status::New:
        return kNew;
    case Status::Present:
        return kPresent;
    case Status::SameSecret:
        return kSameSecret.arg(sameAs);
    case Status::Refused:
        return entry.reason;
    }
    return QString();
}

// False means the row takes no tick and nothing changed; true does not say that the tick differs
// from before.
bool MergePlan::setChecked(qsizetype i, bool checked) {
    if (i < 0 || i >= m_candidates.size() || !m_candidates[i].checkable())
        return false;
    m_candidates[i].checked = checked;
    return true;
}

// Keeps the candidates' order. The dereference relies on checkable() holding only for entries with
// an account.
AccountList MergePlan::chosen() const {
    AccountList records;
    records.reserve(m_candidates.size());
    for (const Candidate& c : m_candidates)
        if (c.checked && c.checkable())
            records.append(*c.entry.account);
    return records;
}

// The tick is tested first, so a candidate counts once at most. A new entry that the user unticked
// counts nowhere: three new ones with one unticked give added = 2.
MergeCounts MergePlan::counts() const {
    MergeCounts counts;
    for (const Candidate& c : m_candidates) {
        if (c.checkable() && c.checked)
            ++counts.added;
        else if (c.status == Status::Present)
            ++counts.present;
        else if (c.status == Status::SameSecret)
            ++counts.sameSecret;
        else if (c.status == Status::Refused)
            ++counts.refused;
    }
    return counts;
}

// Entries are compared with the existing records and with the entries before them, so an account
// listed twice in the input is New first and Present the second time.
MergePlan planMerge(const AccountList& existing, const Entries& entries) {
    QSet<QByteArray> records;               // every record and accepted entry so far
    QHash<QByteArray, QString> secretNames; // secret -> name of the first record holding it
    records.reserve(existing.size() + entries.size());
    secretNames.reserve(existing.size() + entries.size());
    for (const Account& account : existing) {
        // Such an element takes no part in the comparison, but applyMerge still keeps it in the
        // list.
        if (!account.isObject())
            continue;
        const QByteArray secret = secretKey(account.json());
        records.insert(recordKey(account.json(), secret));
        if (!secretNames.contains(secret)) // the first record that holds it names it
            secretNames.insert(secret, account.name());
    }

    QList<Candidate> candidates;
    candidates.reserve(entries.size());
    for (const Entry& entry : entries) {
        Candidate c;
        c.entry = entry;
        if (entry.refused()) {
            c.status = Status::Refused;
            candidates.append(std::move(c));
            continue;
        }
        const Json& json = entry.account->json();
        const QByteArray secret = secretKey(json);
        const QByteArray key = recordKey(json, secret);
        if (records.contains(key)) {
            c.status = Status::Present;
        } else if (const auto owner = secretNames.constFind(secret); owner != secretNames.cend()) {
            c.status = Status::SameSecret;
            c.sameAs = *owner;
            // An exact repeat further on is then Present. The secret keeps its first owner, so
            // later matches name that one.
            records.insert(key);
        } else {
            c.status = Status::New;
            c.checked = true;
            records.insert(key);
            secretNames.insert(secret, entry.account->name());
        }
        candidates.append(std::move(c));
    }
    return MergePlan(std::move(candidates));
}

// Existing records keep their positions and the chosen ones follow: with 5 existing and 2 chosen,
// firstAdded is 5. Statuses are not worked out again, so `existing` must be the list the plan was
// made from.
MergeResult applyMerge(const AccountList& existing, const MergePlan& plan) {
    MergeResult result;
    result.accounts = existing;
    const AccountList chosen = plan.chosen();
    if (!chosen.isEmpty()) {
        result.firstAdded = existing.size();
        result.added = chosen.size();
        result.accounts.append(chosen);
    }
    return result;
}

} // namespace account_import
