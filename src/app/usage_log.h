// How often and when each account's code was copied: a file of its own beside the accounts file,
// that names no account. Each account is known there only by a keyed hash of its secret, name and
// issuer, under a random key kept in the same file.
#pragma once

#include "core/account.h"

#include <QByteArray>
#include <QHash>
#include <QMessageAuthenticationCode>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>

class UsageLog : public QObject {
    Q_OBJECT
public:
    struct Use {
        qint64 count = 0;
        qint64 last = 0; // Unix seconds of the last copy; 0: never
    };

    // `path`: the usage file; it is read on first need and written only once something is used.
    explicit UsageLog(const QString& path, QObject* parent = nullptr);
    ~UsageLog() override;
    // The usage file beside the accounts file `accountsPath`.
    static QString pathBeside(const QString& accountsPath);
    QString path() const { return m_path; }

    // What the file knows a record by: HMAC-SHA256 under the file's key (hex). A value of its
    // own, for use on another thread.
    class Hasher {
    public:
        explicit Hasher(const QByteArray& key);
        QByteArray operator()(const Account& record);

    private:
        std::shared_ptr<QMessageAuthenticationCode> m_mac;
    };
    Hasher hasher();
    QByteArray keyOf(const Account& record);
    Use use(const QByteArray& key);
    // Whether no account was ever used (then none needs its key made).
    bool isEmpty();
    // One more use of `record` at `unixSeconds`; the file is written on a thread of its own.
    void record(const Account& record, qint64 unixSeconds);
    // Blocks until every write asked for is done.
    void flush() { m_writes.waitForDone(); }

signals:
    // The use of the account known by `key` changed.
    void changed(const QByteArray& key);

private:
    void load();

    QString m_path;
    bool m_loaded = false;
    QByteArray m_key;
    std::optional<Hasher> m_hasher;
    QHash<QByteArray, Use> m_uses;
    // One thread: the writes reach the disk in the order they were asked for.
    QThreadPool m_writes;
};
