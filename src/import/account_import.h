// Readers that turn an export of this or another authenticator into a list of import entries.
#pragma once

#include "core/account.h"
#include "core/errors.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace account_import {

// The inputs the readers know.
enum class Format {
    VorlixTxt,      // our TXT backup: pretty-printed JSON records one after the other
    VorlixHtml,     // our HTML backup: one otpauth link per account
    VorlixAccounts, // our accounts file itself
    OtpauthLinks,   // a text file of otpauth:// (and otpauth-migration://) links, one per line
    Aegis,          // Aegis plain JSON export
    TwoFas,         // 2FAS plain JSON export (.2fas)
    AndOtp,         // andOTP plain JSON export
    VorlixBackup,   // our encrypted backup: the accounts file sealed under a backup password
};
// A short name for messages: "Vorlix TXT backup", "Aegis export", ...
QString formatName(Format format);

// One account of an input: a record the editor could have saved, or a refusal and its reason.
struct Entry {
    QString name;   // the record's name, or for a refusal what the input named it (may be empty)
    QString issuer; // likewise
    std::optional<Account> account; // the record (keys name, issuer, secret, digits, period)
    QString reason;                 // why it was refused; empty when `account` is set
    QString where; // where it was in the input: "line 3", "entry 2", "line 1, account 4"

    bool refused() const { return !account.has_value(); }
};
using Entries = QList<Entry>;

// What one input holds.
struct Input {
    Format format;
    Entries entries;
};

// An input that cannot be read at all: unreadable, not a known format, or encrypted.
class ImportError : public VorlixError {
public:
    using VorlixError::VorlixError;
};

// Texts of whole-input failures, shown to the user.
inline const QString kEncrypted = QStringLiteral("encrypted exports are not supported yet");
inline const QString kUnknownFormat = QStringLiteral("not a known format");
inline const QString kBackupPassword =
    QStringLiteral("an encrypted backup: its backup password is needed");
// The "format" member of our encrypted backup.
inline constexpr const char* kBackupFormatName = "vorlix-backup";

// The plain text inside an encrypted backup (the caller holds the password and the cipher);
// throws ImportError ("Wrong password") when it does not open.
using OpenBackup = std::function<QByteArray(const QByteArray& backupBytes)>;

// The format of `data`, or nullopt when it is none of them (an encrypted export is still
// recognised as its format; reading it throws).
std::optional<Format> detectFormat(const QByteArray& data);

// Detects the format and reads every entry; throws ImportError. An encrypted backup is read
// through `openBackup`; without one it throws kBackupPassword.
Input readData(const QByteArray& data, const OpenBackup& openBackup = {});
// The same for a file; a file that cannot be opened throws ImportError with the system's reason.
Input readFile(const QString& path, const OpenBackup& openBackup = {});

// The readers, one per format; each throws ImportError when `data` as a whole is not of its
// format or is an encrypted export, and otherwise returns one entry per account it holds.
Entries readVorlixTxt(const QByteArray& data);
Entries readVorlixHtml(const QByteArray& data);
Entries readVorlixAccounts(const QByteArray& data);
Entries readOtpauthLinks(const QByteArray& data);
Entries readAegis(const QByteArray& data);
Entries readTwoFas(const QByteArray& data);
Entries readAndOtp(const QByteArray& data);

// One otpauth-migration://offline?data=... link (a transfer code, one code of a batch): one entry
// per account in it, `where` put before each entry's own place ("line 3" gives
// "line 3, account 1"). A link that does not decode gives one refused entry.
Entries readTransferLink(const QString& link, const QString& where = QString());
// One otpauth:// link, read as the editor's link mode reads it.
Entry readOtpauthLink(const QString& link, const QString& where = QString());

} // namespace account_import
