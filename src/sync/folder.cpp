// The shared folder's files. A log or snapshot is text: a plain first line saying what the file
// is, whose it is and under which header's salt it was sealed, then one line per entry, each the
// Base64 of a nonce and a ciphertext whose associated data names the format, the device and the
// file's kind, so an entry cannot be passed off as another device's or moved between files.
#include "sync/folder.h"

#include "core/accounts_store.h"
#include "core/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cerrno>
#include <future>
#include <unistd.h>

namespace syncing {
namespace {
using Json = nlohmann::ordered_json;

constexpr const char* kHeaderFormat = "vorlix-sync";
constexpr const char* kLogFormat = "vorlix-sync-log";
constexpr int kVersion = 1;
constexpr const char* kHeaderName = "header.json";
constexpr const char* kLogKind = "log";
constexpr const char* kSnapshotKind = "snapshot";
// The text the header's "check" seals: a wrong password is told at join, before any other file.
constexpr const char* kCheckText = "vorlix-sync-check";
// A log holding more values than this is replaced by a snapshot of everything.
constexpr qsizetype kLogLimit = 500;
// How long a pass waits for this device's other process (the window or the command line).
constexpr int kLockWaitMs = 10000;

const QString kOtherPassword = QStringLiteral("another sync password");
const QString kDamaged = QStringLiteral("damaged");
const QString kNewer = QStringLiteral("written by a newer version");

// A file that is not what this reader reads, with the reason a person is told.
struct Refused {
    QString reason;
};

QByteArray fileBytes(const QString& path, bool* ok = nullptr) {
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened ? file.readAll() : QByteArray();
}

// BLAKE2b rather than SHA-256: a pass over three snapshots of 10,000 accounts hashes 7.5 MB,
// which takes 10 ms instead of 50.
QByteArray digestOf(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Blake2b_256).toHex();
}

// Writes `bytes` whole through a temporary file renamed into place, owner-only.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw VorlixError(
            QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!accounts_file::writeWhole(file, bytes.constData(), bytes.size()) || !file.commit())
        throw VorlixError(QStringLiteral("%1 could not be written: %2")
                              .arg(path, accounts_file::writeFailure(file)));
}

std::optional<Json> parseJson(QByteArrayView text) {
    Json json = Json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

QByteArray base64(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw Refused{kDamaged};
    const QByteArray text = QByteArray::fromStdString(it->get<std::string>());
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw Refused{kDamaged};
    return decoded.decoded;
}

std::string text(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw Refused{kDamaged};
    return it->get<std::string>();
}

// The format and version of a file's first object; Refused for anything else.
void checkFormat(const Json& json, const char* format) {
    if (!json.is_object() || text(json, "format") != format)
        throw Refused{kDamaged};
    const auto version = json.find("version");
    if (version == json.end() || !version->is_number_unsigned())
        throw Refused{kDamaged};
    if (version->get<quint64>() > quint64(kVersion))
        throw Refused{kNewer};
    if (version->get<quint64>() != quint64(kVersion))
        throw Refused{kDamaged};
}

// --- The header -------------------------------------------------------------------------------

QByteArray checkData(const QByteArray& salt) {
    return QByteArray(kHeaderFormat) + '\n' + QByteArray::number(kVersion) + '\n' + salt.toBase64();
}

QByteArray headerBytes(const vault::Key& key) {
    const vault::KdfParams& params = key.params();
    Json header = Json::object();
    header["format"] = kHeaderFormat;
    header["version"] = kVersion;
    header["kdf"] = vault::kKdfName;
    header["salt"] = params.salt.toBase64().toStdString();
    header["opslimit"] = params.opslimit;
    header["memlimit"] = quint64(params.memlimit);
    header["check"] =
        vault::sealEntry(key, kCheckText, checkData(params.salt)).toBase64().toStdString();
    return QByteArray::fromStdString(header.dump(2)) + '\n';
}

struct Header {
    QString file;
    vault::KdfParams params;
    QByteArray check;
    QByteArray bytes;
};

Header parseHeader(const QString& file, const QByteArray& bytes) {
    const std::optional<Json> json = parseJson(bytes);
    if (!json)
        throw Refused{kDamaged};
    checkFormat(*json, kHeaderFormat);
    if (text(*json, "kdf") != vault::kKdfName)
        throw Refused{kNewer};
    Header header{file, {}, base64(*json, "check"), bytes};
    header.params.salt = base64(*json, "salt");
    const auto number = [&](const char* key) {
        const auto it = json->find(key);
        if (it == json->end() || !it->is_number_unsigned())
            throw Refused{kDamaged};
        return it->get<quint64>();
    };
    header.params.opslimit = number("opslimit");
    header.params.memlimit = size_t(number("memlimit"));
    if (header.params.salt.size() != vault::kSaltBytes ||
        header.params.opslimit < vault::kMinOpsLimit ||
        header.params.opslimit > vault::kMaxOpsLimit ||
        header.params.memlimit < vault::kMinMemLimit ||
        header.params.memlimit > vault::kMaxMemLimit)
        throw Refused{kDamaged};
    return header;
}

// --- Names --------------------------------------------------------------------------------------

const QRegularExpression& ownName() {
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.(log|snapshot)$"));
    return pattern;
}

// The names sync tools give the copies they leave beside a conflict: "NAME.sync-conflict-DATE-
// ID.EXT", "NAME (conflicted copy DATE).EXT", "NAME (conflict DATE).EXT", "NAME.conflict" and
// the like.
bool isConflictName(const QString& name) {
    return name.contains(QLatin1String("conflict"), Qt::CaseInsensitive);
}

QString logName(const QString& device) {
    return device + QStringLiteral(".log");
}

QString snapshotName(const QString& device) {
    return device + QStringLiteral(".snapshot");
}

// --- Logs and snapshots -------------------------------------------------------------------------

QByteArray entryData(const QString& device, const char* kind, const QByteArray& salt) {
    return QByteArray(kLogFormat) + '\n' + QByteArray::number(kVersion) + '\n' + device.toUtf8() +
           '\n' + kind + '\n' + salt.toBase64();
}

QByteArray firstLine(const QString& device, const char* kind, const QByteArray& salt) {
    Json line = Json::object();
    line["format"] = kLogFormat;
    line["version"] = kVersion;
    line["device"] = device.toStdString();
    line["kind"] = kind;
    line["salt"] = salt.toBase64().toStdString();
    return QByteArray::fromStdString(line.dump()) + '\n';
}

QByteArray entryLine(const vault::Key& key, const OwnFiles& own, const char* kind, qint64 seq,
                     const State& changes) {
    Json entry = Json::object();
    entry["device"] = own.device.toStdString();
    entry["name"] = own.name.toStdString();
    entry["seq"] = seq;
    entry["changes"] = changes.toJson();
    const std::string plain = entry.dump();
    return vault::sealEntry(key, plain, entryData(own.device, kind, key.params().salt)).toBase64() +
           '\n';
}

// What one file holds.
struct Contents {
    QString device; // the device whose file it is
    State state;
    QList<Peer> peers; // the devices its entries name, with their latest change
};

// The plain first line of a file, when it is a log or a snapshot sealed under `salt`.
struct Framing {
    QString device;
    std::string kind;
    QList<QByteArrayView> entries;
};

Framing frame(const QByteArray& bytes, const QByteArray& salt) {
    Framing framing;
    qsizetype start = 0;
    bool first = true;
    const QByteArrayView all(bytes);
    while (start < all.size()) {
        qsizetype end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        const QByteArrayView line = all.sliced(start, end - start);
        start = end + 1;
        if (first) {
            first = false;
            const std::optional<Json> json = parseJson(line);
            if (!json)
                throw Refused{kDamaged};
            checkFormat(*json, kLogFormat);
            framing.device = QString::fromStdString(text(*json, "device"));
            framing.kind = text(*json, "kind");
            if (framing.kind != kLogKind && framing.kind != kSnapshotKind)
                throw Refused{kDamaged};
            if (base64(*json, "salt") != salt)
                throw Refused{kOtherPassword};
        } else if (!line.isEmpty()) {
            framing.entries.append(line);
        }
    }
    if (first)
        throw Refused{kDamaged};
    return framing;
}

Contents contentsOf(const QByteArray& bytes, const vault::Key& key) {
    const Framing framing = frame(bytes, key.params().salt);
    const QByteArray ad = entryData(framing.device, framing.kind.c_str(), key.params().salt);
    Contents contents;
    contents.device = framing.device;
    std::map<QString, Peer> peers;
    for (const QByteArrayView line : framing.entries) {
        auto decoded = QByteArray::fromBase64Encoding(line.toByteArray(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw Refused{kDamaged};
        vault::SecureBuffer plain;
        try {
            plain = vault::openEntry(key, decoded.decoded, ad);
        } catch (const vault::WrongPassword&) {
            throw Refused{kDamaged}; // the salt is ours: altered, or sealed for another place
        }
        const std::optional<Json> entry = parseJson(plain.bytes());
        if (!entry || !entry->is_object() || !entry->contains("changes"))
            throw Refused{kDamaged};
        const QString device = QString::fromStdString(text(*entry, "device"));
        if (device != framing.device)
            throw Refused{kDamaged};
        State state;
        try {
            state = State::fromJson(entry->at("changes"));
        } catch (const VorlixError&) {
            throw Refused{kDamaged};
        }
        Peer& peer = peers[device];
        peer.device = device;
        peer.name = QString::fromStdString(text(*entry, "name"));
        const std::map<QString, Stamp> latest = state.latestByDevice();
        if (const auto it = latest.find(device); it != latest.end() && peer.latest < it->second)
            peer.latest = it->second;
        contents.state.join(state);
    }
    for (auto& [device, peer] : peers)
        contents.peers.append(peer);
    return contents;
}

// Every value of this device's own log, to tell when it has grown long.
qsizetype logSize(const QByteArray& bytes, const vault::Key& key) {
    try {
        return contentsOf(bytes, key).state.size();
    } catch (const Refused&) {
        return 0;
    }
}

QDir existingFolder(const QString& chosenFolder) {
    const QString path = syncFolder(chosenFolder);
    if (!QFileInfo(path).isDir())
        throw VorlixError(QStringLiteral("The sync folder %1 is not there: is the shared folder "
                                         "mounted?")
                              .arg(path));
    QDir dir(path);
    if (!dir.isReadable())
        throw VorlixError(QStringLiteral("The sync folder %1 cannot be read").arg(path));
    return dir;
}

// Creates `name` in `dir` with `bytes` unless it exists: a temporary file linked to the name,
// which fails when another device's header got there first. False when it existed.
bool createExclusively(const QDir& dir, const QString& name, const QByteArray& bytes) {
    QTemporaryFile temp(dir.filePath(QStringLiteral(".%1.XXXXXX").arg(name)));
    if (!temp.open() || !accounts_file::writeWhole(temp, bytes.constData(), bytes.size()) ||
        !temp.flush())
        throw VorlixError(QStringLiteral("The folder %1 cannot be written: %2")
                              .arg(dir.path(), temp.errorString()));
    (void)::fsync(temp.handle());
    const QByteArray target = QFile::encodeName(dir.filePath(name));
    if (::link(QFile::encodeName(temp.fileName()).constData(), target.constData()) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // Where hard links are not to be had, a rename that refuses to replace.
    if (QFile::exists(dir.filePath(name)))
        return false;
    if (!temp.rename(dir.filePath(name)))
        throw VorlixError(QStringLiteral("The folder %1 cannot be written: %2")
                              .arg(dir.path(), temp.errorString()));
    temp.setAutoRemove(false);
    return true;
}

// Every readable header in the folder (header.json and the copies a sync tool left of it), the
// one with the smallest salt first.
QList<Header> headersIn(const QDir& dir, QList<Unreadable>* unreadable = nullptr) {
    QList<Header> headers;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        if (name.startsWith(u'.'))
            continue;
        const bool isHeader = name == QLatin1String(kHeaderName);
        if (!isHeader && !(isConflictName(name) && name.startsWith(QLatin1String("header"))))
            continue;
        try {
            headers.append(parseHeader(name, fileBytes(dir.filePath(name))));
        } catch (const Refused& refused) {
            if (unreadable)
                unreadable->append({name, refused.reason});
        }
    }
    std::sort(headers.begin(), headers.end(), [](const Header& a, const Header& b) {
        return a.params.salt != b.params.salt ? a.params.salt < b.params.salt : a.file < b.file;
    });
    return headers;
}
} // namespace

QString syncFolder(const QString& chosenFolder) {
    return QDir(chosenFolder).filePath(QLatin1String(kFolderName));
}

vault::Key join(const QString& chosenFolder, QByteArrayView password, quint64 opslimit,
                size_t memlimit) {
    if (!QFileInfo(chosenFolder).isDir())
        throw VorlixError(QStringLiteral("The folder %1 does not exist").arg(chosenFolder));
    const QString path = syncFolder(chosenFolder);
    if (!QDir().mkpath(path))
        throw VorlixError(QStringLiteral("The folder %1 cannot be created").arg(path));
    const QDir dir(path);
    if (!dir.isReadable())
        throw VorlixError(QStringLiteral("The folder %1 cannot be read").arg(path));
    for (;;) {
        QList<Unreadable> refused;
        const QList<Header> headers = headersIn(dir, &refused);
        if (headers.isEmpty()) {
            if (QFileInfo::exists(dir.filePath(QLatin1String(kHeaderName))))
                throw VorlixError(
                    QStringLiteral("%1 is %2: the folder was set up by a newer "
                                   "version, or the file was altered")
                        .arg(dir.filePath(QLatin1String(kHeaderName)), refused.value(0).reason));
            vault::Key key = vault::deriveKey(password, vault::newKdfParams(opslimit, memlimit));
            if (createExclusively(dir, QLatin1String(kHeaderName), headerBytes(key)))
                return key;
            continue; // another device's header came first: join that one
        }
        // Two devices that turned sync on at once: the smaller salt wins, everywhere.
        const Header& winner = headers.first();
        vault::Key key = vault::deriveKey(password, winner.params);
        const vault::SecureBuffer check =
            vault::openEntry(key, winner.check, checkData(winner.params.salt));
        if (check.view() != kCheckText)
            throw vault::WrongPassword();
        if (winner.file != QLatin1String(kHeaderName))
            writeAtomically(dir.filePath(QLatin1String(kHeaderName)), winner.bytes);
        return key;
    }
}

QString digestPath(const QString& lockPath) {
    QString path = lockPath;
    if (path.endsWith(QLatin1String(".lock")))
        path.chop(5);
    return path + QStringLiteral(".digest");
}

bool ownsLog(const QString& chosenFolder, OwnFiles& own, const QString& lockPath) {
    bool exists = false;
    const QByteArray digest =
        digestOf(fileBytes(QDir(syncFolder(chosenFolder)).filePath(logName(own.device)), &exists));
    if (!exists)
        return true;
    if (digest == own.logDigest)
        return true;
    if (digest != fileBytes(digestPath(lockPath)).trimmed())
        return false;
    own.logDigest = digest;
    return true;
}

Reading read(const QString& chosenFolder, const vault::Key& key, const OwnFiles& own,
             const std::map<QString, QByteArray>& known) {
    const QDir dir = existingFolder(chosenFolder);
    Reading reading;

    const QList<Header> headers = headersIn(dir, &reading.unreadable);
    if (headers.isEmpty()) {
        // Removed by someone, or not delivered yet: ours stands in for it.
        if (!QFileInfo::exists(dir.filePath(QLatin1String(kHeaderName))))
            createExclusively(dir, QLatin1String(kHeaderName), headerBytes(key));
    } else if (headers.first().params.salt != key.params().salt) {
        reading.needsPasswordAgain = true;
    } else {
        // Ours won: it becomes header.json (where a sync tool may have kept the other), and the
        // copies go once this reading is kept.
        if (headers.first().file != QLatin1String(kHeaderName))
            writeAtomically(dir.filePath(QLatin1String(kHeaderName)), headers.first().bytes);
        for (const Header& header : headers)
            if (header.file != QLatin1String(kHeaderName))
                reading.conflictCopies << header.file;
    }

    struct Job {
        QString name;
        QByteArray bytes;
        bool conflict = false;
    };
    // Someone else writes under our id (a copied home folder): read its files as theirs.
    bool exists = false;
    const QByteArray ownLog = fileBytes(dir.filePath(logName(own.device)), &exists);
    const bool ownIdTaken = exists && digestOf(ownLog) != own.logDigest;
    reading.ownIdTaken = ownIdTaken;
    std::vector<Job> jobs;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name.startsWith(u'.') || name.startsWith(QLatin1String("header")))
            continue;
        const bool conflict = isConflictName(name);
        if (!conflict && !ownName().match(name).hasMatch())
            continue; // not ours: a temporary file, the sync tool's own
        bool ok = false;
        QByteArray bytes = fileBytes(dir.filePath(name), &ok);
        if (!ok) {
            reading.unreadable.append({name, QStringLiteral("cannot be opened")});
            continue;
        }
        if (name == logName(own.device) && !ownIdTaken)
            continue;
        if (name == snapshotName(own.device) && !ownIdTaken)
            continue;
        if (conflict && !bytes.contains(kLogFormat))
            continue; // a conflict copy of a file that is not ours
        const QByteArray signature = QByteArray::number(bytes.size()) + ':' + digestOf(bytes);
        if (const auto it = known.find(name); it != known.end() && it->second == signature) {
            reading.signatures[name] = signature;
            continue;
        }
        if (!conflict)
            reading.signatures[name] = signature;
        jobs.push_back({name, std::move(bytes), conflict});
    }
    // Each file is opened and parsed on a thread of its own: three devices' snapshots of 10,000
    // accounts each are read in 250 ms instead of 540 (bench_sync_pass, on a machine busy with
    // other builds).
    std::vector<std::future<Contents>> opened;
    for (const Job& job : jobs)
        opened.push_back(
            std::async(std::launch::async, [&key, &job] { return contentsOf(job.bytes, key); }));
    std::map<QString, Peer> peers;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        try {
            Contents contents = opened[i].get();
            if (reading.state.isEmpty())
                reading.state = std::move(contents.state);
            else
                reading.state.join(contents.state);
            for (const Peer& peer : contents.peers) {
                if (peer.device == own.device && !ownIdTaken)
                    continue;
                Peer& kept = peers[peer.device];
                if (kept.device.isEmpty() || kept.latest < peer.latest)
                    kept = peer;
            }
            if (job.conflict)
                reading.conflictCopies << job.name;
        } catch (const Refused& refused) {
            reading.signatures.erase(job.name); // tried again next time, and told again
            reading.unreadable.append({job.name, refused.reason});
        }
    }
    for (auto& [device, peer] : peers)
        reading.peers.append(peer);
    return reading;
}

void append(const QString& chosenFolder, const vault::Key& key, OwnFiles& own, const State& changes,
            const State& everything, const QString& lockPath) {
    const QDir dir = existingFolder(chosenFolder);
    QLockFile lock(lockPath);
    if (!lock.tryLock(kLockWaitMs))
        throw VorlixError(QStringLiteral("Another Vorlix on this device is writing the sync files "
                                         "(%1): try again")
                              .arg(lockPath));
    if (!ownsLog(chosenFolder, own, lockPath))
        throw VorlixError(QStringLiteral("Another device writes under this device's id"));
    const QString logPath = dir.filePath(logName(own.device));
    bool exists = false;
    const QByteArray before = fileBytes(logPath, &exists);

    const QByteArray& salt = key.params().salt;
    const QByteArray head = firstLine(own.device, kLogKind, salt);
    // A log sealed under another header's salt (the header changed since) cannot be kept, and
    // a device's first files carry everything it knows, so nothing depends on an old log.
    const bool keep = exists && before.startsWith(head);
    if (keep && changes.isEmpty())
        return;
    const qsizetype size = keep ? logSize(before, key) + changes.size() : changes.size();
    const qint64 seq = keep ? before.count('\n') : 1;
    QByteArray log;
    if ((!keep && !everything.isEmpty()) || size > kLogLimit) {
        // The snapshot is written first: a reader that finds the short log finds it too.
        writeAtomically(dir.filePath(snapshotName(own.device)),
                        firstLine(own.device, kSnapshotKind, salt) +
                            entryLine(key, own, kSnapshotKind, seq, everything));
        log = head;
    } else {
        log = (keep ? before : head) + entryLine(key, own, kLogKind, seq, changes);
    }
    writeAtomically(logPath, log);
    own.logDigest = digestOf(log);
    writeAtomically(digestPath(lockPath), own.logDigest + '\n');
}

void removeConflictCopies(const QString& chosenFolder, const QStringList& names) {
    const QDir dir(syncFolder(chosenFolder));
    for (const QString& name : names)
        (void)QFile::remove(dir.filePath(name));
}

} // namespace syncing
