// Levelled logging: one category per module, silent by default, the last lines kept in memory.
#pragma once

#include <QLoggingCategory>
#include <QStringList>

Q_DECLARE_LOGGING_CATEGORY(lcMain)    // application shell and screens
Q_DECLARE_LOGGING_CATEGORY(lcTotp)    // code generator
Q_DECLARE_LOGGING_CATEGORY(lcStore)   // accounts file
Q_DECLARE_LOGGING_CATEGORY(lcExport)  // backups
Q_DECLARE_LOGGING_CATEGORY(lcIntents) // link intake
Q_DECLARE_LOGGING_CATEGORY(lcI18n)    // translations

namespace logging {
// How many lines the history keeps unless told otherwise: enough to see what led up to a fault.
constexpr qsizetype kDefaultHistoryLimit = 500;
// Installs the message handler: nothing reaches the console unless VORLIX_LOG=1,
// every line ("INFO: text", "WARNING: text", "ERROR: text", "DEBUG: text") goes to the history,
// which keeps the last lines only (the older ones go first).
void install();
QStringList history();
void clearHistory();
// How many lines the history and the standard output's history keep from now on (at least one);
// a test that reads the history sets the bound it needs.
void setHistoryLimit(qsizetype lines);
// Lines printed to standard output (the few diagnostics that do not go to the log).
void printStdout(const QString& line);
QStringList stdoutHistory();
void clearStdoutHistory();
// Cuts the value of every `secret` query parameter out of a link (name and "=" stay).
QString redactLink(const QString& link);
// Whether a text may carry what a link carries: it holds "otpauth" or "secret=" in any case (a
// link, a transfer code, or what is left of one in a path after a typing mistake).
bool mayHoldSecret(QStringView text);
// What a message shows of an untrusted text (a path, an argument, a URL): secret values cut out
// as redactLink cuts them, and also after a "secret=" outside a query (a damaged link read as a
// path), then at most kShownLength characters, the last of them "…" when it was cut.
constexpr qsizetype kShownLength = 80;
QString shownText(const QString& text);
} // namespace logging
