// Folding and matching for the account search.
#include "search/search_text.h"

namespace search_text {
namespace {

// Brings account texts and queries to one form, so that matching is a plain substring test.
// terms() folds a query and cuts it into words, key() folds an account's fields into one separated
// string, and matches() looks for each word in it. Both sides must be folded alike, or a word
// would miss its account; the ASCII shortcuts in fold() and key() save work and give the same text
// as the full folding.
bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Lower-cases ASCII bytes straight into `out`: all the folding plain names need.
QChar* lowerAscii(std::string_view text, QChar* out) {
    for (const char c : text)
        *out++ = QChar(char16_t(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
    return out;
}
} // namespace

QString fold(const QString& text) {
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLower();
    // Decomposing splits "é" into "e" and a combining accent, which the loop drops, so "Café" ends
    // as "cafe". A letter that has no decomposition, such as "ø", stays apart from "o".
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        switch (c.category()) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            break;
        default:
            bare.append(c);
        }
    }
    return bare.toCaseFolded();
}

QStringList terms(const QString& query) {
    // simplified() turns tabs, line breaks and runs of blanks into single spaces, so one split is
    // enough.
    return fold(query).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString key(std::string_view name, std::string_view issuer, std::string_view note) {
    // Keys are made for every account when a search starts: plain names take one allocation.
    const qsizetype noteSize = note.empty() ? 0 : qsizetype(note.size() + 1);
    if (isAscii(name) && isAscii(issuer) && isAscii(note)) {
        // The string starts uninitialised, so its size must be exactly what is written below.
        // Bytes count as characters only because all is ASCII: a name of 6, an issuer of 6 and a
        // note of 4 take 6 + 1 + 6 + 5 = 18.
        QString out(qsizetype(name.size() + 1 + issuer.size()) + noteSize, Qt::Uninitialized);
        QChar* p = lowerAscii(name, out.data());
        *p++ = QChar(kSeparator);
        p = lowerAscii(issuer, p);
        if (!note.empty()) {
            *p++ = QChar(kSeparator);
            lowerAscii(note, p);
        }
        return out;
    }
    const auto folded = [](std::string_view text) {
        return fold(QString::fromUtf8(text.data(), qsizetype(text.size())));
    };
    QString out = folded(name) + QChar(kSeparator) + folded(issuer);
    if (!note.empty())
        out += QChar(kSeparator) + folded(note);
    return out;
}

// With no terms this is true for every key; a caller that wants no results for a blank query must
// check first, as Service::find() does.
bool matches(const QString& key, const QStringList& terms) {
    for (const QString& t : terms)
        if (!key.contains(t))
            return false;
    return true;
}

} // namespace search_text
