// Folding and matching for the account search.
#include "search_text.h"

namespace search_text {

QString fold(const QString& text) {
    // Most names are plain ASCII: lower-casing is all the folding they need, and it is the
    // difference between a first keystroke in time and one that is late at 10,000 accounts.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text.toLower();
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
    return fold(query).simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool matches(const QString& foldedName, const QString& foldedIssuer, const QStringList& terms) {
    for (const QString& t : terms)
        if (!foldedName.contains(t) && !foldedIssuer.contains(t))
            return false;
    return true;
}

} // namespace search_text
