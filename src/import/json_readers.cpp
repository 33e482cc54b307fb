// Readers of the plain JSON exports of Aegis, 2FAS and andOTP.
#include "import/account_import.h"
#include "import/import_entry.h"

#include <QHash>
#include <algorithm>

namespace account_import {
namespace {
using namespace detail;

const QString kEntryWhere = QStringLiteral("entry %1");
const QString kServiceWhere = QStringLiteral("service %1");
const QString kNoOtpSettings = QStringLiteral("No code settings");

const Json& member(const Json& object, const char* key) {
    static const Json none;
    if (!object.is_object())
        return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

// The form an exported account fills: its digits, period and counter read from `settings`.
account_form::Fields fields(const QString& name, const QString& issuer, const QString& secret,
                            const Json& settings, const QString& type, const QString& algorithm,
                            const char* counterKey) {
    return {.name = name,
            .issuer = issuer,
            .secret = secret,
            .digits = fieldText(settings, "digits"),
            .period = fieldText(settings, "period"),
            .type = type,
            .algorithm = algorithm,
            .counter = fieldText(settings, counterKey)};
}

// Text members of one exported account; the first one that is not text refuses the entry.
struct Texts {
    QStringList values;
    QString badKey;
};
Texts texts(const Json& object, std::initializer_list<const char*> keys) {
    Texts result;
    for (const char* key : keys) {
        const std::optional<QString> value = textMember(object, key);
        if (!value && result.badKey.isEmpty())
            result.badKey = QString::fromLatin1(key);
        result.values.append(value.value_or(QString()));
    }
    return result;
}

QString firstNonEmpty(std::initializer_list<QString> values) {
    for (const QString& v : values)
        if (!v.isEmpty())
            return v;
    return QString();
}

bool isTrue(const Json& value) {
    return value.is_boolean() && value.get<bool>();
}

QString noteOf(const Json& object, const char* key) {
    return textMember(object, key).value_or(QString());
}

// Aegis names its groups in the vault (uuid -> name) and lists their uuids in each entry; older
// vaults name one group in the entry itself.
using GroupNames = QHash<QString, QString>;

Entry aegisEntry(const Json& entry, const QString& where, const GroupNames& groupNames) {
    if (!entry.is_object())
        return refusedEntry(where, QString(), QString(), kNotObject);
    const Texts t = texts(entry, {"name", "issuer", "type"});
    const QString &name = t.values[0], &issuer = t.values[1], &type = t.values[2];
    if (!t.badKey.isEmpty())
        return refusedEntry(where, name, issuer, kNotText.arg(t.badKey));
    const Json& info = member(entry, "info");
    if (!info.is_object())
        return refusedEntry(where, name, issuer, kNoOtpSettings);
    const Texts i = texts(info, {"secret", "algo"});
    if (!i.badKey.isEmpty())
        return refusedEntry(where, name, issuer, kNotText.arg(i.badKey));
    Entry read =
        kindEntry(where, fields(name, issuer, i.values[0], info, type, i.values[1], "counter"));
    QStringList groups;
    for (const QString& uuid : textsOf(member(entry, "groups")))
        if (groupNames.contains(uuid))
            groups.append(groupNames.value(uuid));
    if (const Json& group = member(entry, "group"); group.is_string())
        groups.append(QString::fromStdString(group.get_ref<const std::string&>()));
    keepOrganisation(read, groups, isTrue(member(entry, "favorite")), noteOf(entry, "note"));
    return read;
}

Entry twoFasEntry(const Json& service, const QString& where, const GroupNames& groupNames) {
    if (!service.is_object())
        return refusedEntry(where, QString(), QString(), kNotObject);
    const Json& otp = member(service, "otp");
    const Texts s = texts(service, {"name", "secret"});
    const Texts o = texts(otp.is_object() ? otp : Json::object(),
                          {"account", "label", "issuer", "tokenType", "algorithm"});
    const QString& serviceName = s.values[0];
    const QString name = firstNonEmpty({o.values[0], o.values[1], serviceName});
    const QString issuer = firstNonEmpty({o.values[2], serviceName});
    if (!s.badKey.isEmpty() || !o.badKey.isEmpty())
        return refusedEntry(where, name, issuer,
                            kNotText.arg(s.badKey.isEmpty() ? o.badKey : s.badKey));
    const Json& settings = otp.is_object() ? otp : Json::object();
    Entry read = kindEntry(
        where, fields(name, issuer, s.values[1], settings, o.values[3], o.values[4], "counter"));
    QStringList groups;
    if (const std::optional<QString> id = textMember(service, "groupId");
        id && groupNames.contains(*id))
        groups.append(groupNames.value(*id));
    keepOrganisation(read, groups, false, QString());
    return read;
}

Entry andOtpEntry(const Json& entry, const QString& where) {
    if (!entry.is_object())
        return refusedEntry(where, QString(), QString(), kNotObject);
    const Texts t = texts(entry, {"label", "issuer", "secret", "type", "algorithm"});
    QString name = t.values[0];
    QString issuer = t.values[1];
    // The label often repeats the issuer as "ISSUER:NAME"; split only when the prefix is the
    // issuer itself or there is no issuer, so a colon that belongs to the name stays.
    if (const qsizetype colon = name.indexOf(u':');
        colon >= 0 && (issuer.isEmpty() || QStringView(name).first(colon) == issuer)) {
        issuer = name.first(colon);
        name = name.sliced(colon + 1);
    }
    if (!t.badKey.isEmpty())
        return refusedEntry(where, name, issuer, kNotText.arg(t.badKey));
    Entry read = kindEntry(
        where, fields(name, issuer, t.values[2], entry, t.values[3], t.values[4], "counter"));
    keepOrganisation(read, textsOf(member(entry, "tags")), false, QString());
    return read;
}

// The names of a list of groups, by their `idKey`.
GroupNames groupNamesOf(const Json& groups, const char* idKey) {
    GroupNames names;
    if (groups.is_array())
        for (const Json& group : groups) {
            const std::optional<QString> id = textMember(group, idKey);
            const std::optional<QString> name = textMember(group, "name");
            if (id && name && group.contains(idKey) && group.contains("name"))
                names.insert(*id, *name);
        }
    return names;
}

template <typename Read> Entries eachOf(const Json& array, const QString& where, Read read) {
    Entries entries;
    entries.reserve(qsizetype(array.size()));
    int index = 0;
    for (const Json& element : array)
        entries.append(read(element, where.arg(++index)));
    return entries;
}
} // namespace

namespace detail {
Entries aegisEntries(const Json& file) {
    const Json& db = member(file, "db");
    const Json& keySlots = member(member(file, "header"), "slots");
    // An encrypted vault keeps its entries as one Base64 text and lists its key slots.
    if (db.is_string() || (keySlots.is_array() && !keySlots.empty()))
        throw ImportError(kEncrypted);
    const Json& list = member(db, "entries");
    if (!list.is_array())
        throw ImportError(kUnknownFormat);
    const GroupNames groups = groupNamesOf(member(db, "groups"), "uuid");
    return eachOf(list, kEntryWhere,
                  [&](const Json& e, const QString& at) { return aegisEntry(e, at, groups); });
}

Entries twoFasEntries(const Json& file) {
    const Json& encrypted = member(file, "servicesEncrypted");
    if (encrypted.is_string() && !encrypted.get_ref<const std::string&>().empty())
        throw ImportError(kEncrypted);
    const Json& services = member(file, "services");
    if (!services.is_array())
        throw ImportError(kUnknownFormat);
    const GroupNames groups = groupNamesOf(member(file, "groups"), "id");
    return eachOf(services, kServiceWhere,
                  [&](const Json& s, const QString& at) { return twoFasEntry(s, at, groups); });
}

Entries andOtpEntries(const Json& file) {
    if (!file.is_array())
        throw ImportError(kUnknownFormat);
    // An array in which no element looks like an andOTP entry is some other file.
    if (!file.empty() && std::none_of(file.begin(), file.end(), [](const Json& element) {
            return element.is_object() && element.contains("secret");
        }))
        throw ImportError(kUnknownFormat);
    return eachOf(file, kEntryWhere, andOtpEntry);
}
} // namespace detail

Entries readAegis(const QByteArray& data) {
    return aegisEntries(parseWhole(data));
}

Entries readTwoFas(const QByteArray& data) {
    return twoFasEntries(parseWhole(data));
}

Entries readAndOtp(const QByteArray& data) {
    // andOTP's OpenPGP-encrypted backup is armoured text.
    if (data.trimmed().startsWith("-----BEGIN PGP MESSAGE-----"))
        throw ImportError(kEncrypted);
    return andOtpEntries(parseWhole(data));
}

} // namespace account_import
