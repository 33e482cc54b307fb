// How the account search compares text: case and accents do not count, and every word of the
// query must be found in the name or the issuer.
#pragma once

#include <QString>
#include <QStringList>

namespace search_text {
// The text as the search compares it: decomposed, combining marks dropped, case folded.
QString fold(const QString& text);
// The folded words of a query; none for an empty or blank query.
QStringList terms(const QString& query);
// Whether every term is found in the folded name or the folded issuer.
bool matches(const QString& foldedName, const QString& foldedIssuer, const QStringList& terms);
} // namespace search_text
