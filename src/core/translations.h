// Interface texts by key from totp_translations/<lang>.txt, with English as the fallback.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace translations {
inline const QStringList SUPPORTED_LANGUAGES = {QStringLiteral("en"), QStringLiteral("es"),
                                                QStringLiteral("pt")};
inline const QString FALLBACK_LANGUAGE = QStringLiteral("en");

// TRANSLATIONS_DIR: set once at start (the folder beside the executable); tests point it elsewhere.
void setTranslationsDir(const QString& dir);
QString translationsDir();

// Sets the process locale from the environment and maps its character-type locale name to a
// language code ("es_ES.UTF-8" gives "es", "Portuguese_Brazil.1252" gives "pt"); "en" when the
// locale has no name or cannot be set.
QString get_system_language();
// Where get_system_language takes the locale name from: a function that sets the process locale
// and returns the raw character-type locale name ("" when there is none), or throws when the
// locale cannot be set. Tests install their own; an empty function restores the C library's.
using LocaleSource = std::function<QString()>;
void setLocaleSource(LocaleSource source);

void load_translations(const QString& language_code);
// Reads the table the start step is about to choose (the system language when supported, else
// English) without a word in the log, so that a layout built before that step shows its texts
// from its first frame. The start step's own detection and load still run and log as before.
void preload_quietly();
// Grows each time a load leaves the table with other contents than it had: a load of what is
// already there changes nothing the layout shows.
quint64 table_generation();
// The stored value of `key`, or `key` itself.
QString lookup(const QString& key);
} // namespace translations
