// Backups sealed like the protected accounts file under a format of their own, written next to
// nothing of ours but each other, pruned to the newest few.
#include "vault/backups.h"

#include "core/logging.h"
#include "vault/file_protection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

namespace backups {
namespace {
using Json = nlohmann::ordered_json;

// Reads the accounts file's plain text, seals it under a separate backup key and puts the result
// in the chosen folder. A run goes from backUpNow through write, which loads the kept key, to
// writeUnder, which seals and saves, and then to prune; record stores the outcome in the settings.
// The key has to be stored with storeKey before write can succeed, while writeUnder takes its key
// from the caller. The key file is one JSON object shared by several members, so a store or forget
// reads it, changes one entry and writes it back whole.
const char* const kFolder = "backup/folder";
const char* const kKeep = "backup/keep";
const char* const kLastTime = "backup/last_time";
const char* const kLastFile = "backup/last_file";
const char* const kLastFailure = "backup/last_failure";
const char* const kLastExport = "backup/last_export";
const char* const kRemindAfter = "backup/remind_after";
const char* const kFirstOwnAccount = "backup/first_own_account";

// The pattern is compiled once, on first use. Its fixed digit counts matter to prune: with equal
// widths, sorting the names as text also sorts them by time.
const QRegularExpression& namePattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^vorlix-backup-\\d{8}-\\d{6}\\.vorlixbackup$"));
    return pattern;
}

// An empty result may just mean an empty file, so callers test `failure`, which is set only when
// the file cannot be opened.
QByteArray readAll(const QString& path, QString* failure) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = file.errorString();
        return {};
    }
    return file.readAll();
}

// Writes `bytes` to `path` through a temporary file renamed into place, owner-only.
QString writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    // Permissions are narrowed before the first byte is written, so the contents are not readable
    // by others in the meantime.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // An early return leaves the QSaveFile uncommitted; its destructor then drops the temporary
    // file and whatever stood at `path` before stays as it was.
    if (!accounts_file::writeWhole(file, bytes.constData(), bytes.size()) || !file.commit())
        return accounts_file::writeFailure(file);
    return {};
}

// Makes a system message fit after a colon: "No such file" becomes "no such file", while "IO
// error" keeps its capitals because its second letter is upper case too.
QString lowerFirst(QString text) {
    if (!text.isEmpty() && !(text.size() > 1 && text.at(1).isUpper()))
        text[0] = text.at(0).toLower();
    return text;
}

// The accounts file's plain text as it is on disk.
vault::SecureBuffer plainText(const Job& job) {
    QString failure;
    const QByteArray bytes = readAll(job.accountsPath, &failure);
    if (!failure.isEmpty())
        throw VorlixError(
            QStringLiteral("the accounts file could not be read: %1").arg(lowerFirst(failure)));
    // An unprotected file is already the text to back up, so no accounts key is needed for it.
    if (!accounts_file::isProtected(bytes))
        return vault::SecureBuffer(bytes.constData(), size_t(bytes.size()));
    const vault::Key* key = accountsKeyOf(job.protection);
    if (!key)
        throw VorlixError(QStringLiteral("the accounts are locked"));
    return vault::open(*key, bytes);
}

void prune(const QDir& dir, int keep) {
    QStringList ours;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        if (isBackupName(name))
            ours << name;
    // The names sort by their time.
    std::sort(ours.begin(), ours.end(), std::greater<>());
    // The list runs newest first, so the index `keep` is the first name too many: with 12 backups
    // and `keep` 10, entries 10 and 11 go, the two oldest. A file that cannot be removed is only
    // logged, and the next prune lists it again.
    for (qsizetype i = keep; i < ours.size(); ++i)
        if (!QFile::remove(dir.filePath(ours.at(i))))
            qCWarning(lcStore).noquote()
                << QStringLiteral("Could not remove the old backup %1").arg(ours.at(i));
}
} // namespace

QString fileNameFor(const QDateTime& when) {
    // The time has a resolution of one second: 09:07:02 gives "090702". Two backups within the
    // same second share a name, and the later one replaces the earlier.
    return QStringLiteral("vorlix-backup-%1.vorlixbackup")
        .arg(when.toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

bool isBackupName(const QString& name) {
    return namePattern().match(name).hasMatch();
}

bool isBackup(const QByteArray& bytes) {
    // A plain byte search turns away unrelated files before the costlier JSON parse.
    if (!bytes.contains(kFormat))
        return false;
    // With exceptions turned off, text that is not JSON gives a discarded value, which then fails
    // the object test.
    const Json root =
        Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!root.is_object())
        return false;
    const auto format = root.find("format");
    // The type is tested first because get_ref throws when the value is not a string.
    return format != root.end() && format->is_string() &&
           format->get_ref<const std::string&>() == kFormat;
}

vault::SecureBuffer open(const QByteArray& backupBytes, QByteArrayView password) {
    // Salt and limits come from the backup itself, so no key file is needed to open it. Reading
    // the header checks the whole envelope, so a damaged file is refused before the slow
    // derivation begins.
    const vault::Key key = vault::deriveKey(password, vault::readHeader(backupBytes, kFormat));
    return vault::open(key, backupBytes, kFormat);
}

QString keyFilePath(const QString& accountsPath) {
    return accountsPath + QStringLiteral(".keys");
}

vault::Key newKey(QByteArrayView password, quint64 opslimit, size_t memlimit) {
    // The salt is random, so the same password gives a different key on each call. Backups made
    // under an earlier key still open, since their headers carry the earlier salt.
    return vault::deriveKey(password, vault::newKdfParams(opslimit, memlimit));
}

namespace {
// Overwrites the key texts a read or written key file left in `root`.
void wipeKeys(Json& root) {
    // Works on the strings inside `root` by reference; wiping copies would leave the originals in
    // memory. Entries of another shape are passed over, so this can run on a damaged file's object
    // as well.
    for (auto& [member, entry] : root.items())
        if (entry.is_object() && entry.contains("key") && entry["key"].is_string())
            vault::wipe(entry["key"].get_ref<std::string&>());
}

// The members of the key file (nullopt when there is none). Throws VorlixError naming `member`'s
// key when it cannot be read, is sealed and `accountsKey` is not given, or is damaged.
std::optional<Json> readKeyFile(const QString& path, const char* member,
                                const vault::Key* accountsKey) {
    // Tested apart from reading, so that a missing file means "no key kept" and not a failure.
    if (!QFileInfo::exists(path))
        return std::nullopt;
    QString failure;
    QByteArray bytes = readAll(path, &failure);
    if (!failure.isEmpty())
        throw VorlixError(QStringLiteral("the %1 key could not be read: %2")
                              .arg(QLatin1String(member), lowerFirst(failure)));
    vault::SecureBuffer plain;
    // Whether the file is sealed is decided from its content, not from `accountsKey`, so a plain
    // key file still loads when a key is passed.
    if (accounts_file::isProtected(bytes)) {
        if (!accountsKey)
            throw VorlixError(QStringLiteral("the accounts are locked"));
        plain = vault::open(*accountsKey, bytes);
    } else {
        plain = vault::SecureBuffer(bytes.constData(), size_t(bytes.size()));
        // Here the bytes hold the keys in the clear, so they are overwritten once copied. The
        // sealed branch has only ciphertext in them.
        vault::wipe(bytes);
    }
    Json root = Json::parse(plain.view(), nullptr, false);
    if (!root.is_object())
        throw VorlixError(
            QStringLiteral("the %1 key file %2 is damaged").arg(QLatin1String(member), path));
    return root;
}

// Uses up the keys in `root`: their texts are overwritten as soon as they are serialised, so the
// caller must not read or write `root` again afterwards.
void writeKeyFile(const QString& path, Json& root, const char* member,
                  const vault::Key* accountsKey) {
    std::string text = root.dump(2, ' ', true);
    wipeKeys(root);
    QByteArray out = accountsKey ? vault::seal(*accountsKey, text)
                                 : QByteArray(text.data(), qsizetype(text.size()));
    vault::wipe(text);
    const QString failure = writeAtomically(path, out);
    // Done before the failure is reported, so the plain text is wiped whether or not the write
    // worked. Sealed output needs no wiping.
    if (!accountsKey)
        vault::wipe(out);
    if (!failure.isEmpty())
        throw VorlixError(
            QStringLiteral("The %1 key could not be kept: %2").arg(QLatin1String(member), failure));
}
} // namespace

void storeKeyMember(const QString& accountsPath, const char* member, const vault::Key& key,
                    const vault::Key* accountsKey) {
    const QString path = keyFilePath(accountsPath);
    Json root = Json::object();
    try {
        // The other keys stay; a file that cannot be read is written anew, as it was before
        // it held more than one key.
        if (auto read = readKeyFile(path, member, accountsKey))
            root = std::move(*read);
    } catch (const VorlixError&) {
    }
    const vault::SecureBuffer record = vault::keyRecord(key);
    // Assigning replaces an entry of the same name and leaves the other members alone. The record
    // carries salt and limits beside the key, so loading needs no password.
    root[member] = {
        {"key", QByteArray(record.data(), qsizetype(record.size())).toBase64().toStdString()}};
    writeKeyFile(path, root, member, accountsKey);
}

std::optional<vault::Key> loadKeyMember(const QString& accountsPath, const char* member,
                                        const vault::Key* accountsKey) {
    const QString path = keyFilePath(accountsPath);
    std::optional<Json> root = readKeyFile(path, member, accountsKey);
    if (!root)
        return std::nullopt;
    const auto entry = root->find(member);
    if (entry == root->end()) {
        // The other members' keys were decoded along with the file, so they are wiped even though
        // the wanted one is absent.
        wipeKeys(*root);
        return std::nullopt;
    }
    try {
        std::string& text = entry->at("key").get_ref<std::string&>();
        QByteArray raw = QByteArray::fromBase64(QByteArray::fromStdString(text));
        // Must follow the decoding, because `text` refers into `root` and is overwritten here.
        wipeKeys(*root);
        const vault::SecureBuffer record(raw.constData(), size_t(raw.size()));
        // Wiped before the record is checked, since keyFromRecord may throw and skip whatever
        // comes after it.
        vault::wipe(raw);
        return vault::keyFromRecord(record.bytes());
    } catch (const nlohmann::json::exception&) {
    } catch (const vault::Damaged&) {
    }
    // Reached when the entry has no text under "key" or its record is refused. In the first case
    // the wipe above did not run, so the remaining keys are cleared here.
    wipeKeys(*root);
    throw VorlixError(
        QStringLiteral("the %1 key file %2 is damaged").arg(QLatin1String(member), path));
}

bool forgetKeyMember(const QString& accountsPath, const char* member,
                     const vault::Key* accountsKey) {
    const QString path = keyFilePath(accountsPath);
    std::optional<Json> root;
    try {
        root = readKeyFile(path, member, accountsKey);
    } catch (const VorlixError&) {
        // Sealed without the key at hand, or damaged: the whole file goes, as it did when it
        // held one key only.
        return QFile::remove(path) || !QFileInfo::exists(path);
    }
    if (!root)
        return true;
    // Nothing was erased, so the file on disk is already right and is not rewritten.
    if (root->erase(member) == 0) {
        wipeKeys(*root);
        return true;
    }
    if (root->empty())
        return QFile::remove(path) || !QFileInfo::exists(path);
    // If the rewrite fails, the earlier file is still in place with the member in it, which is why
    // the answer is false.
    try {
        writeKeyFile(path, *root, member, accountsKey);
        return true;
    } catch (const VorlixError&) {
        return false;
    }
}

void storeKey(const QString& accountsPath, const vault::Key& key, const vault::Key* accountsKey) {
    storeKeyMember(accountsPath, kKeyMember, key, accountsKey);
}

std::optional<vault::Key> loadKey(const QString& accountsPath, const vault::Key* accountsKey) {
    return loadKeyMember(accountsPath, kKeyMember, accountsKey);
}

bool forgetKey(const QString& accountsPath, const vault::Key* accountsKey) {
    return forgetKeyMember(accountsPath, kKeyMember, accountsKey);
}

Config readConfig(QSettings& settings) {
    Config config;
    config.folder = settings.value(QLatin1String(kFolder)).toString();
    bool ok = false;
    const int keep = settings.value(QLatin1String(kKeep), kDefaultKeep).toInt(&ok);
    // A number out of range is not clamped but replaced by the default: 0, 1001 and unreadable
    // text all give 10. So prune gets at least 1 from here.
    config.keep = ok && keep >= 1 && keep <= kMaxKeep ? keep : kDefaultKeep;
    return config;
}

void writeConfig(QSettings& settings, const Config& config) {
    if (config.isOn()) {
        settings.setValue(QLatin1String(kFolder), config.folder);
        settings.setValue(QLatin1String(kKeep), config.keep);
    } else {
        // The kept count stays, so turning backups on again finds the earlier choice. The last
        // failure goes because it would describe a backup no longer wanted.
        settings.remove(QLatin1String(kFolder));
        settings.remove(QLatin1String(kLastFailure));
    }
    settings.sync();
}

Status readStatus(QSettings& settings) {
    Status status;
    // A missing entry reads as an invalid time or an empty text, the same values writeStatus
    // removes, so reading and writing back changes nothing.
    status.lastTime = settings.value(QLatin1String(kLastTime)).toDateTime();
    status.lastFile = settings.value(QLatin1String(kLastFile)).toString();
    status.lastFailure = settings.value(QLatin1String(kLastFailure)).toString();
    status.lastExport = settings.value(QLatin1String(kLastExport)).toDateTime();
    status.remindAfter = settings.value(QLatin1String(kRemindAfter)).toDateTime();
    status.firstOwnAccount = settings.value(QLatin1String(kFirstOwnAccount)).toDateTime();
    return status;
}

void writeStatus(QSettings& settings, const Status& status) {
    const auto put = [&](const char* key, const QVariant& value, bool keep) {
        if (keep)
            settings.setValue(QLatin1String(key), value);
        else
            settings.remove(QLatin1String(key));
    };
    put(kLastTime, status.lastTime, status.lastTime.isValid());
    put(kLastFile, status.lastFile, !status.lastFile.isEmpty());
    put(kLastFailure, status.lastFailure, !status.lastFailure.isEmpty());
    put(kLastExport, status.lastExport, status.lastExport.isValid());
    put(kRemindAfter, status.remindAfter, status.remindAfter.isValid());
    put(kFirstOwnAccount, status.firstOwnAccount, status.firstOwnAccount.isValid());
    settings.sync();
}

const vault::Key* accountsKeyOf(const AccountsStore::Protection& protection) {
    // A null protection or one of another type gives null. The caller does not own the result and
    // must keep the protection alive while using it.
    const auto* cipher = dynamic_cast<const vault::CipherProtection*>(protection.get());
    return cipher ? &cipher->key() : nullptr;
}

Outcome write(const Job& job) {
    std::optional<vault::Key> key;
    try {
        key = loadKey(job.accountsPath, accountsKeyOf(job.protection));
    } catch (const std::exception& e) {
        // Loading can fail on a locked or damaged key file; the exception becomes the outcome's
        // text so that the promise not to throw holds.
        return {QString(), lowerFirst(QString::fromUtf8(e.what()))};
    }
    if (!key)
        return {QString(), QStringLiteral("no backup password is set")};
    Outcome outcome = writeUnder(job, *key);
    // Pruning waits for success, so a failing backup does not cost an older one. The new file
    // counts towards `keep`.
    if (outcome.ok())
        prune(QDir(job.config.folder), job.config.keep);
    return outcome;
}

Outcome writeUnder(const Job& job, const vault::Key& key) {
    Outcome outcome;
    // Checked first because QSaveFile does not create folders.
    if (!QFileInfo(job.config.folder).isDir()) {
        outcome.failure = QStringLiteral("the folder %1 does not exist").arg(job.config.folder);
        return outcome;
    }
    try {
        const vault::SecureBuffer plain = plainText(job);
        // The backup's own format name goes into both the header and the authenticated data, so
        // reading it as an accounts file is refused.
        const QByteArray sealed = vault::seal(key, plain.view(), kFormat);
        const QString path = QDir(job.config.folder).filePath(fileNameFor(job.now));
        const QString failure = writeAtomically(path, sealed);
        if (!failure.isEmpty()) {
            // The folder's writability is asked only after a failure, to choose the clearer
            // message; it does not decide whether to try.
            outcome.failure = QFileInfo(job.config.folder).isWritable()
                                  ? lowerFirst(failure)
                                  : QStringLiteral("there is no permission to write in %1")
                                        .arg(job.config.folder);
            return outcome;
        }
        outcome.file = path;
    } catch (const std::exception& e) {
        outcome.failure = lowerFirst(QString::fromUtf8(e.what()));
    }
    return outcome;
}

void record(QSettings& settings, const Outcome& outcome, const QDateTime& when) {
    // The stored status is read first so that the export and reminder times survive the rewrite.
    // On failure the last good time and file stay as well.
    Status status = readStatus(settings);
    if (outcome.ok()) {
        status.lastTime = when;
        status.lastFile = outcome.file;
        status.lastFailure.clear();
    } else {
        status.lastFailure = outcome.failure;
    }
    writeStatus(settings, status);
}

std::optional<Outcome> backUpNow(QSettings& settings, const QString& accountsPath,
                                 const AccountsStore::Protection& protection,
                                 const QDateTime& now) {
    const Config config = readConfig(settings);
    if (!config.isOn())
        return std::nullopt;
    // The job carries copies of what was read from `settings`, and write itself does not touch the
    // settings; they are used only before and after it.
    const Outcome outcome = write({accountsPath, protection, config, now});
    record(settings, outcome, now);
    return outcome;
}

} // namespace backups
