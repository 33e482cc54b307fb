// Interface texts by key from totp_translations/<lang>.txt, with English as the fallback.
#pragma once

#include <QString>
#include <QStringList>

namespace translations {
inline const QStringList SUPPORTED_LANGUAGES = {QStringLiteral("en"), QStringLiteral("es"),
                                                QStringLiteral("pt")};
inline const QString FALLBACK_LANGUAGE = QStringLiteral("en");

// TRANSLATIONS_DIR: set once at start (the folder beside the executable); tests point it elsewhere.
void setTranslationsDir(const QString& dir);
QString translationsDir();

QString get_system_language();
void load_translations(const QString& language_code);
// The stored value of `key`, or `key` itself.
QString lookup(const QString& key);
} // namespace translations
