// How the account search compares text: case and accents do not count, and every word of the
// query must be found in the name or the issuer.
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

namespace search_text {
// The text as the search compares it: decomposed, combining marks dropped, case folded.
QString fold(const QString& text);
// The folded words of a query; none for an empty or blank query.
QStringList terms(const QString& query);
// What the search looks in for one account: its folded name and issuer (UTF-8, as stored), kept
// apart so that no word is found across the two.
QString key(std::string_view name, std::string_view issuer);
// Whether every term is found in the key.
bool matches(const QString& key, const QStringList& terms);
} // namespace search_text
