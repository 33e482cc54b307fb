// The keyring's jobs through QtKeychain: the item is named by the service "vorlix" and the
// accounts file's absolute path, and holds vault::keyRecord() of the key.
#include "keyring/keyring.h"

#include "core/logging.h"
#include "vault/secure_buffer.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <qt6keychain/keychain.h>

namespace keyring {
namespace {
// Reads, writes and deletes one key per accounts file as asynchronous QtKeychain jobs, with a
// blocking form of each. fetch(), store() and forget() build a job and hand it to startJob(),
// which names the item, starts the job and passes its end to a lambda that turns the job's error
// into the caller's answer. The blocking forms give those functions to waitFor(), which runs a
// local event loop until the answer comes. The "remember" choice is a separate flag in a settings
// file; no job looks at it, so that is left to the caller.
const QString kService = QStringLiteral("vorlix");

// The item's key: the same file under another spelling of its path finds the same item.
QString itemKey(const QString& accountsPath) {
    const QFileInfo info(accountsPath);
    const QString canonical = info.canonicalFilePath();
    // canonicalFilePath() is empty when the file does not exist. The absolute path then keeps the
    // key from being empty, which would put all missing files under one item.
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// Starts `job` and calls `finished` with it when it is done, unless `context` is gone.
void startJob(QKeychain::Job* job, const QString& accountsPath, QObject* context,
              std::function<void(QKeychain::Job*)> finished) {
    // The job deletes itself once it has finished, so a callback may use the pointer only while it
    // runs.
    job->setAutoDelete(true);
    // With no keyring to talk to, the job must fail rather than keep the key unencrypted in plain
    // settings.
    job->setInsecureFallback(false);
    job->setKey(itemKey(accountsPath));
    // The connection's receiver is the job, not `context`, so Qt does not drop it when `context`
    // goes; the guard has to tell. A null `context` also means that `finished` is not called.
    QPointer<QObject> guard(context);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [guard, finished = std::move(finished)](QKeychain::Job* done) {
                         if (done->error() != QKeychain::NoError &&
                             done->error() != QKeychain::EntryNotFound)
                             qCInfo(lcStore).noquote()
                                 << QStringLiteral("The desktop keyring did not answer: %1")
                                        .arg(done->errorString());
                         if (guard)
                             finished(done);
                     });
    job->start();
}

// Runs one of the asynchronous calls above and waits for its answer.
template <typename T, typename Start> T waitFor(Start start) {
    QEventLoop loop;
    QObject context;
    std::optional<T> answer;
    start(&context, [&](T value) {
        answer.emplace(std::move(value));
        loop.quit();
    });
    // An answer given while start() was still running has called quit() on a loop that was not yet
    // running, which does nothing; exec() would then wait for ever.
    if (!answer)
        loop.exec();
    return std::move(*answer);
}
} // namespace

bool isRemembered(const QString& settingsFile) {
    return QSettings(settingsFile, QSettings::IniFormat)
        .value(QLatin1String(kRememberSetting), false)
        .toBool();
}

void setRemembered(const QString& settingsFile, bool on) {
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(QLatin1String(kRememberSetting), on);
    settings.sync();
}

void fetch(const QString& accountsPath, QObject* context,
           std::function<void(std::optional<vault::Key>)> done) {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    startJob(job, accountsPath, context, [done = std::move(done)](QKeychain::Job* finished) {
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(finished);
        if (read->error() != QKeychain::NoError) {
            done(std::nullopt);
            return;
        }
        QByteArray record = read->binaryData();
        std::optional<vault::Key> key;
        try {
            // A record that cannot be read leaves `key` empty, so the caller gets the same answer
            // as for a missing item, and no exception passes through Qt's signal code.
            key = vault::keyFromRecord(record);
        } catch (const std::exception&) {
            qCInfo(lcStore).noquote() << "The desktop keyring holds no usable key";
        }
        vault::wipe(record);
        done(std::move(key));
    });
}

void store(const QString& accountsPath, const vault::Key& key, QObject* context,
           std::function<void(bool)> done) {
    auto* job = new QKeychain::WritePasswordJob(kService);
    {
        const vault::SecureBuffer record = vault::keyRecord(key);
        QByteArray copy(record.data(), qsizetype(record.size()));
        job->setBinaryData(copy);
        vault::wipe(copy);
    }
    startJob(job, accountsPath, context, [done = std::move(done)](QKeychain::Job* finished) {
        done(finished->error() == QKeychain::NoError);
    });
}

void forget(const QString& accountsPath, QObject* context, std::function<void(bool)> done) {
    auto* job = new QKeychain::DeletePasswordJob(kService);
    startJob(job, accountsPath, context, [done = std::move(done)](QKeychain::Job* finished) {
        // An item that was not there counts as gone, so forgetting twice is no failure.
        done(finished->error() == QKeychain::NoError ||
             finished->error() == QKeychain::EntryNotFound);
    });
}

std::optional<vault::Key> fetchNow(const QString& accountsPath) {
    return waitFor<std::optional<vault::Key>>(
        [&](QObject* context, auto done) { fetch(accountsPath, context, done); });
}

bool storeNow(const QString& accountsPath, const vault::Key& key) {
    return waitFor<bool>(
        [&](QObject* context, auto done) { store(accountsPath, key, context, done); });
}

bool forgetNow(const QString& accountsPath) {
    return waitFor<bool>([&](QObject* context, auto done) { forget(accountsPath, context, done); });
}

} // namespace keyring
