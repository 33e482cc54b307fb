// Helpers of the import tests: fixtures, a one-line view of a preview row, transfer codes.
#pragma once

#include "import/account_merge.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

// Supplies the import tests with fixture files from the source tree, with merge candidates as
// single lines of text so that a whole plan compares as a string list, and with transfer links
// built byte by byte. For a link, account() packs tagged fields into one record, and link() tags
// each record again, appends two numbers and encodes the result as base64 and then for use in a
// URL.
inline QString fixturePath(const QString& name) {
    return QStringLiteral(VORLIX_SOURCE_DIR "/tests/import/data/") + name;
}

inline QByteArray fixture(const QString& name) {
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// "new|NAME|ISSUER|DIGITS|PERIOD" for a record, "STATUS TEXT|NAME|ISSUER" otherwise.
inline QString describe(const account_import::Candidate& c) {
    using account_import::Status;
    QString status;
    switch (c.status) {
    case Status::New:
        status = QStringLiteral("new");
        break;
    case Status::Present:
        status = QStringLiteral("present");
        break;
    case Status::SameSecret:
        status = QStringLiteral("same-secret as ") + c.sameAs;
        break;
    // Returns early because a refused entry need not hold an account, and the code below
    // dereferences it.
    case Status::Refused:
        return QStringLiteral("refused: %1|%2|%3")
            .arg(c.entry.reason, c.entry.name, c.entry.issuer);
    }
    // A key missing from the record prints as 0, which keeps it distinct from a stored default
    // such as 6 or 30.
    const auto& json = c.entry.account->json();
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(status, c.entry.name, c.entry.issuer)
        .arg(json.value("digits", 0))
        .arg(json.value("period", 0));
}

inline QStringList describeAll(const account_import::MergePlan& plan) {
    QStringList rows;
    for (const auto& c : plan.candidates())
        rows << describe(c);
    return rows;
}

// Protocol-buffer wire format written by hand, independent of the reader's schema file.
namespace wire {
// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
// The do-while makes zero one byte, not none.
inline QByteArray varint(quint64 n) {
    QByteArray out;
    do {
        quint8 b = n & 0x7F;
        n >>= 7;
        out += char(b | (n ? 0x80 : 0));
    } while (n);
    return out;
}
// The key is the field number shifted by three, with wire type 0 in the low bits: number(4, 1)
// gives 20 01.
inline QByteArray number(int field, quint64 value) {
    return varint(quint64(field) << 3) + varint(value);
}
// Wire type 2 puts the length in bytes before the content, so bytes(1, "ab") gives 0A 02 61 62.
inline QByteArray bytes(int field, const QByteArray& value) {
    return varint(quint64(field) << 3 | 2) + varint(quint64(value.size())) + value;
}
// One account: secret, name, issuer, then algorithm, digits and type when non-zero.
inline QByteArray account(const QByteArray& secret, const QByteArray& name,
                          const QByteArray& issuer, int algorithm = 1, int digits = 1,
                          int type = 2) {
    QByteArray body = bytes(1, secret) + bytes(2, name) + bytes(3, issuer);
    if (algorithm)
        body += number(4, quint64(algorithm));
    if (digits)
        body += number(5, quint64(digits));
    if (type)
        body += number(6, quint64(type));
    return body;
}
inline QString link(const QList<QByteArray>& accounts) {
    QByteArray payload;
    for (const QByteArray& a : accounts)
        payload += bytes(1, a);
    payload += number(2, 1) + number(3, 1);
    // Base64 may contain +, / and =, and a bare + in a query can be read as a space, hence the
    // percent encoding.
    return QStringLiteral("otpauth-migration://offline?data=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(payload.toBase64())));
}
} // namespace wire
