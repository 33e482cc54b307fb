// Readers of our own files: the TXT backup, the HTML backup and the accounts file.
#include "import/account_import.h"
#include "import/import_entry.h"

namespace account_import {
namespace {
using namespace detail;

const QString kLineWhere = QStringLiteral("line %1");
const QString kEntryWhere = QStringLiteral("entry %1");

// The prefix the HTML backup puts before every name in its links' labels.
const QString kBackupLabelPrefix = QStringLiteral("Vorlix:");

// One record of the TXT backup or of the accounts file, read as the editor would save it.
Entry recordEntry(const Json& record, const QString& where) {
    if (!record.is_object())
        return refusedEntry(where, QString(), QString(), kNotObject);
    const std::optional<QString> name = textMember(record, "name");
    const std::optional<QString> issuer = textMember(record, "issuer");
    const std::optional<QString> secret = textMember(record, "secret");
    const std::optional<QString> type = textMember(record, "type");
    const std::optional<QString> algorithm = textMember(record, "algorithm");
    const QString shownName = name.value_or(QString());
    const QString shownIssuer = issuer.value_or(QString());
    for (const auto& [key, value] : {std::pair{"name", &name},
                                     {"issuer", &issuer},
                                     {"secret", &secret},
                                     {"type", &type},
                                     {"algorithm", &algorithm}}) {
        if (!value->has_value())
            return refusedEntry(where, shownName, shownIssuer,
                                kNotText.arg(QString::fromLatin1(key)));
    }
    Entry entry = kindEntry(where, {.name = *name,
                                    .issuer = *issuer,
                                    .secret = *secret,
                                    .digits = fieldText(record, "digits"),
                                    .period = fieldText(record, "period"),
                                    .type = *type,
                                    .algorithm = *algorithm,
                                    .counter = fieldText(record, "counter")});
    const Account read = Account::fromJson(record);
    keepOrganisation(entry, read.groups(), read.favorite(), read.note());
    return entry;
}

// One top-level JSON value of the TXT backup: where it starts and how long it is.
struct Chunk {
    qsizetype start;
    qsizetype length;
    int line;
    bool bracketed; // starts with "{" or "["
};

// The backup joins records with a line feed and no enclosing array, so the text is cut into its
// top-level values by bracket depth (strings skipped), each then parsed on its own: one broken
// record costs that record only. Stray text outside brackets is cut per line.
QList<Chunk> splitValues(const QByteArray& data) {
    QList<Chunk> chunks;
    const qsizetype n = data.size();
    qsizetype i = 0;
    int line = 1;
    while (i < n) {
        const char c = data[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            line += c == '\n';
            ++i;
            continue;
        }
        const qsizetype start = i;
        const int startLine = line;
        if (c == '{' || c == '[') {
            int depth = 0;
            bool inString = false;
            for (; i < n; ++i) {
                const char ch = data[i];
                if (ch == '\n')
                    ++line;
                if (inString) {
                    if (ch == '\\' && i + 1 < n && data[i + 1] != '\n')
                        ++i;
                    else if (ch == '"')
                        inString = false;
                } else if (ch == '"') {
                    inString = true;
                } else if (ch == '{' || ch == '[') {
                    ++depth;
                } else if ((ch == '}' || ch == ']') && --depth == 0) {
                    ++i;
                    break;
                }
            }
            chunks.append({start, i - start, startLine, true});
        } else {
            while (i < n && data[i] != '\n')
                ++i;
            chunks.append({start, i - start, startLine, false});
        }
    }
    return chunks;
}

} // namespace

Entries readVorlixTxt(const QByteArray& data) {
    Entries entries;
    bool sawRecord = false;
    QString notReadable; // why the first value that is JSON could not be read (too deep, ...)
    json_input::Places places(data);
    for (const Chunk& chunk : splitValues(data)) {
        const QString where = kLineWhere.arg(chunk.line);
        if (!chunk.bracketed) {
            entries.append(refusedEntry(where, QString(), QString(), kNotObject));
            continue;
        }
        json_input::Problem refused;
        const std::optional<Json> record =
            json_input::read(QByteArrayView(data).sliced(chunk.start, chunk.length), refused);
        if (!record) {
            const QString reason = jsonReason(refused, places.of(chunk.start + refused.offset));
            if (refused.kind != json_input::Problem::Kind::Syntax && notReadable.isEmpty())
                notReadable = reason;
            entries.append(refusedEntry(where, QString(), QString(), reason));
            continue;
        }
        sawRecord = sawRecord || (record->is_object() && record->contains("secret"));
        entries.append(recordEntry(*record, where));
    }
    // Text without a single record that holds a secret is some other file, not a damaged backup;
    // a JSON file (another app's export) refused as a whole says why.
    if (!entries.isEmpty() && !sawRecord)
        throw ImportError(notReadable.isEmpty() ? kUnknownFormat : notReadable);
    return entries;
}

namespace detail {
Entries accountsFileEntries(const Json& file) {
    const Json* list = nullptr;
    if (file.is_object()) {
        const auto accounts = file.find("accounts");
        if (accounts != file.end() && accounts->is_object()) {
            const auto found = accounts->find("list");
            if (found != accounts->end() && found->is_array())
                list = &*found;
        }
    }
    if (!list)
        throw ImportError(kUnknownFormat);
    Entries entries;
    entries.reserve(qsizetype(list->size()));
    int index = 0;
    for (const Json& record : *list)
        entries.append(recordEntry(record, kEntryWhere.arg(++index)));
    return entries;
}
} // namespace detail

Entries readVorlixAccounts(const QByteArray& data) {
    return accountsFileEntries(parseWhole(data));
}

Entries readVorlixHtml(const QByteArray& data) {
    const QString text = QString::fromUtf8(data);
    if (!text.contains(QLatin1String("<html"), Qt::CaseInsensitive))
        throw ImportError(kUnknownFormat);
    const QuietLinkLog quiet;
    Entries entries;
    static const QLatin1String href("href=\"");
    qsizetype line = 1;
    qsizetype counted = 0; // line feeds counted up to here
    for (qsizetype at = text.indexOf(href); at >= 0; at = text.indexOf(href, at)) {
        at += href.size();
        const qsizetype end = text.indexOf(u'"', at);
        if (end < 0)
            break;
        // The backup writes its links unescaped; another page may have written "&amp;".
        QString link = text.sliced(at, end - at);
        link.replace(QLatin1String("&amp;"), QLatin1String("&"));
        line += QStringView(text).sliced(counted, at - counted).count(u'\n');
        counted = at;
        const QString where = kLineWhere.arg(line);
        if (link.startsWith(QLatin1String("otpauth-migration://"), Qt::CaseInsensitive)) {
            entries.append(readTransferLink(link, where));
        } else if (link.startsWith(QLatin1String("otpauth://"), Qt::CaseInsensitive)) {
            entries.append(linkEntry(link, where, kBackupLabelPrefix));
        }
        at = end;
    }
    return entries;
}

} // namespace account_import
