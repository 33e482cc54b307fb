// Writers of what other apps and devices read: otpauth links (one per account, a list of them),
// the plain vault JSON that other authenticators import, a printable sheet with a QR code per
// account, and transfer codes (otpauth-migration://) to scan with a phone.
#pragma once

#include "core/account.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <string>

namespace share_formats {

// otpauth://TYPE/ISSUER:NAME?secret=…&issuer=…&algorithm=…&digits=…&period=…[&counter=…], every
// part percent-encoded as the HTML backup's links are, the one colon of the label left as ':'
// (the label is the name alone, and there is no issuer part, when the issuer is empty).
QString link(const Account& account);
// One link per line, each line ended.
QString linkList(const AccountList& accounts);
// The plain (unencrypted) vault JSON, database version 3, that Aegis and the apps that read its
// export take: every account with its type, algorithm, digits, period, counter, groups,
// favourite and note.
std::string vaultJson(const AccountList& accounts);
// An HTML page to print (A4 and Letter): one card per account with its issuer, name, the QR code
// of its link (inline SVG), the secret in groups of four, and the type, algorithm, digits and
// period where they differ from the defaults.
QString printableSheet(const AccountList& accounts, const QString& title);
// A QR code of `text` as an SVG element (dark modules on white, a quiet zone of four).
QString qrSvg(const QByteArray& text);
// The modules of a QR code of `text`: `width` × `width` bytes, non-zero for a dark one, row by
// row (no quiet zone); width 0 when the text does not fit a code.
struct QrMatrix {
    int width = 0;
    QByteArray modules;
    bool dark(int x, int y) const { return modules.at(y * width + x) != 0; }
};
QrMatrix qrMatrix(const QByteArray& text);

// Whether a transfer code can hold the account: time-based or counter-based, 30 seconds, 6 or
// 8 digits, not Steam.
bool fitsTransfer(const Account& account);
// The transfer codes of the accounts that fit, `perCode` accounts each, in the list's order.
QStringList transferLinks(const AccountList& accounts, int perCode = 8);

} // namespace share_formats

namespace share_formats {
// The files of one export for another app or for print, written owner-only and atomically into
// `folder`, named for `now` ("Vorlix-AEGIS-…json", "Vorlix-LINKS-…txt", "Vorlix-SHEET-…html").
enum class Kind { VaultJson, Links, Printable };
struct Written {
    QString file;
    QString failure;
    // False when the folder's file system keeps no permissions (the file may be read by others).
    bool ownerOnly = true;
};
Written writeFile(Kind kind, const QString& folder, const AccountList& accounts,
                  const QDateTime& now);
} // namespace share_formats
