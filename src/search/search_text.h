// How the account search compares text: case and accents do not count, and every word of the
// query must be found in the name or the issuer.
#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

namespace search_text {
// Between the name, the issuer and the note in a key: a control character no query word holds.
inline constexpr char16_t kSeparator = u'\x1f';
// The text as the search compares it: decomposed, combining marks dropped, case folded.
QString fold(const QString& text);
// The folded words of a query; none for an empty or blank query.
QStringList terms(const QString& query);
// What the search looks in for one account: its folded name, issuer and note (UTF-8, as stored),
// kept apart so that no word is found across two of them.
QString key(std::string_view name, std::string_view issuer, std::string_view note = {});
// Whether every term is found in the key.
bool matches(const QString& key, const QStringList& terms);
} // namespace search_text
