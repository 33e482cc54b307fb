// One device's side of syncing: its settings, its key and state beside the accounts file, and
// the pass that brings its list in step with the shared folder.
#include "sync/engine.h"

#include "core/errors.h"
#include "vault/backups.h"
#include "vault/file_protection.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSysInfo>
#include <algorithm>
#include <map>
#include <set>

namespace syncing {
namespace {
using Json = nlohmann::ordered_json;

// Brings one device's accounts in step with a shared folder and keeps what it must remember
// between passes. run() compares the local list with the merged state of the last pass, logs the
// differences as this device's changes, joins what the folder holds and returns the new list with
// a new LocalState. It does not save that state: loadState() before and storeState() after a pass
// are the caller's part. They use a file beside the accounts file, sealed when there is an
// accounts key. The folder's path is kept in the settings, and the sync key goes through the
// backups functions.
const char* const kFolderKey = "sync/folder";
constexpr const char* kKeyMember = "sync";
constexpr int kStateVersion = 1;

std::string utf8(const QString& text) {
    return text.toStdString();
}

// A member that is missing or not a string gives an empty text, and so does an `object` that is no
// JSON object, as find() then finds nothing. Callers for whom empty is not acceptable must check
// it themselves.
QString textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

Json stateToJson(const LocalState& state) {
    Json root = Json::object();
    root["format"] = vault::kSyncStateFormat;
    root["version"] = kStateVersion;
    root["device"] = utf8(state.own.device);
    root["name"] = utf8(state.own.name);
    root["logDigest"] = state.own.logDigest.toStdString();
    // A null stamp is written as an empty string, and stateFromJson() leaves the stamp null when
    // it reads one.
    root["clock"] = state.clock.isNull() ? std::string() : state.clock.toString();
    Json signatures = Json::object();
    for (const auto& [file, signature] : state.signatures)
        signatures[utf8(file)] = signature.toStdString();
    root["signatures"] = std::move(signatures);
    Json peers = Json::array();
    for (const Peer& peer : state.peers)
        peers.push_back(
            {{"device", utf8(peer.device)},
             {"name", utf8(peer.name)},
             {"latest", peer.latest.isNull() ? std::string() : peer.latest.toString()}});
    root["peers"] = std::move(peers);
    Json unreadable = Json::array();
    for (const Unreadable& file : state.unreadable)
        unreadable.push_back({{"file", utf8(file.file)}, {"reason", utf8(file.reason)}});
    root["unreadable"] = std::move(unreadable);
    root["state"] = state.merged.toJson();
    return root;
}

LocalState stateFromJson(const Json& root) {
    if (!root.is_object() || textOf(root, "format") != QLatin1String(vault::kSyncStateFormat))
        throw VorlixError(QStringLiteral("not a sync state"));
    // A missing version counts as 0 and is refused like any other number but 1. A string here
    // makes value() throw nlohmann's type error, which loadState() reports as damage.
    if (root.value("version", 0) != kStateVersion)
        throw VorlixError(QStringLiteral("written by a newer version"));
    LocalState state;
    state.own.device = textOf(root, "device");
    state.own.name = textOf(root, "name");
    state.own.logDigest = textOf(root, "logDigest").toLatin1();
    // The clock is made for this id and the peers are told apart from it, so a state without one
    // is refused rather than used under an empty id.
    if (state.own.device.isEmpty())
        throw VorlixError(QStringLiteral("no device id"));
    const QString clock = textOf(root, "clock");
    if (!clock.isEmpty())
        state.clock = Stamp::fromString(clock.toStdString());
    if (const auto it = root.find("signatures"); it != root.end() && it->is_object())
        for (const auto& [file, signature] : it->items())
            if (signature.is_string())
                state.signatures[QString::fromStdString(file)] =
                    QByteArray::fromStdString(signature.get<std::string>());
    if (const auto it = root.find("peers"); it != root.end() && it->is_array())
        for (const Json& peer : *it) {
            const QString latest = textOf(peer, "latest");
            state.peers.append(
                {textOf(peer, "device"), textOf(peer, "name"),
                 latest.isEmpty() ? Stamp() : Stamp::fromString(latest.toStdString())});
        }
    if (const auto it = root.find("unreadable"); it != root.end() && it->is_array())
        for (const Json& file : *it)
            state.unreadable.append({textOf(file, "file"), textOf(file, "reason")});
    const auto merged = root.find("state");
    // Refused rather than read as empty: run() takes an empty merged state for a device's first
    // pass.
    if (merged == root.end())
        throw VorlixError(QStringLiteral("no merged state"));
    state.merged = State::fromJson(*merged);
    return state;
}

// The previous reading's peers with the new one's: a device whose files were skipped as
// unchanged is still a peer.
// The list of a device's first pass (it has just joined, or joined again after leaving): what
// the folder holds stands as it is there, then this device's own records that it lacks. A record
// without an id that is the same as one of the folder's (the same backup imported on both
// devices) is that one, not a second; none of the folder's records goes because this device
// lacks it, and no old value of this device's wins over a later edit made elsewhere. A record
// deleted elsewhere meanwhile stays deleted (in "Recently deleted", where it can be restored).
AccountList firstList(const State& merged, const AccountList& local, qint64 nowMs) {
    // With A and B in the folder, and B, C and a copy of A without an id here, the result is A, B,
    // C: B is known by its id, the copy by its content, and only C is added.
    const AccountList folder = merged.view();
    if (local.isEmpty())
        return folder;
    std::set<QString> ids;
    for (const Account& record : folder)
        ids.insert(idOf(record));
    for (const Deleted& deleted : merged.recentlyDeleted(nowMs))
        ids.insert(deleted.id);
    // Only records without an id are looked up by their content.
    std::multimap<std::string, QString> byContent;
    if (std::any_of(local.cbegin(), local.cend(),
                    [](const Account& record) { return idOf(record).isEmpty(); }))
        for (const Account& record : folder) {
            // The folder's records have ids and the local ones looked up have none, so the id is
            // taken out before comparing. The texts are compared as dumped from an ordered object,
            // so the members must also stand in the same order.
            Json content = record.json();
            content.erase("id");
            byContent.emplace(content.dump(), idOf(record));
        }
    AccountList list = folder;
    for (const Account& record : local) {
        const QString id = idOf(record);
        if (!id.isEmpty() && ids.count(id))
            continue;
        if (id.isEmpty() && record.isObject()) {
            if (const auto same = byContent.find(record.json().dump()); same != byContent.end()) {
                // Each record of the folder stands for one local record only: of two equal ones
                // here, with one in the folder, the second is kept as a record of its own.
                byContent.erase(same);
                continue;
            }
        }
        list.append(record);
    }
    return list;
}

QList<Peer> mergedPeers(const QList<Peer>& before, const QList<Peer>& read, const QString& self) {
    // The map also settles the order: peers come out sorted by device id, whichever list named
    // them first.
    std::map<QString, Peer> peers;
    for (const QList<Peer>* list : {&before, &read})
        for (const Peer& peer : *list) {
            if (peer.device == self)
                continue;
            Peer& kept = peers[peer.device];
            // An equal stamp replaces too, and the new reading comes second, so a peer that
            // changed its name but no account still gets the new name.
            if (kept.device.isEmpty() || !(peer.latest < kept.latest))
                kept = peer;
        }
    QList<Peer> out;
    for (auto& [device, peer] : peers)
        out.append(peer);
    return out;
}
} // namespace

NeedsPasswordAgain::NeedsPasswordAgain()
    : VorlixError(QStringLiteral(
          "The sync password is needed again: another device turned sync on at the same time")) {}

Config readConfig(QSettings& settings) {
    return Config{settings.value(QLatin1String(kFolderKey)).toString()};
}

void writeConfig(QSettings& settings, const Config& config) {
    // Off is stored as the absence of the key, for which readConfig() gives an empty folder.
    if (config.isOn())
        settings.setValue(QLatin1String(kFolderKey), config.folder);
    else
        settings.remove(QLatin1String(kFolderKey));
    settings.sync();
}

void storeKey(const QString& accountsPath, const vault::Key& key, const vault::Key* accountsKey) {
    backups::storeKeyMember(accountsPath, kKeyMember, key, accountsKey);
}

std::optional<vault::Key> loadKey(const QString& accountsPath, const vault::Key* accountsKey) {
    return backups::loadKeyMember(accountsPath, kKeyMember, accountsKey);
}

bool forgetKey(const QString& accountsPath, const vault::Key* accountsKey) {
    return backups::forgetKeyMember(accountsPath, kKeyMember, accountsKey);
}

QString statePath(const QString& accountsPath) {
    return accountsPath + QStringLiteral(".sync");
}

// For accounts.json the state is accounts.json.sync and the lock accounts.json.sync.lock.
QString lockPath(const QString& accountsPath) {
    return statePath(accountsPath) + QStringLiteral(".lock");
}

// The merged state is left empty, by which run() knows a first pass.
LocalState newLocalState() {
    LocalState state;
    state.own.device = newId();
    state.own.name = QSysInfo::machineHostName();
    return state;
}

std::optional<LocalState> loadState(const QString& accountsPath, const vault::Key* accountsKey) {
    const QString path = statePath(accountsPath);
    QFile file(path);
    // No file is an ordinary answer. A file that is there but cannot be read throws instead, so
    // that it is not mistaken for a device without a state.
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw VorlixError(
            QStringLiteral("The sync state %1 cannot be read: %2").arg(path, file.errorString()));
    QByteArray bytes = file.readAll();
    // Parsing is told not to throw: bad text gives a discarded value, which is no object, and
    // stateFromJson() refuses it.
    Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    try {
        // The content decides, not whether a key was given, so a state stored in plain form is
        // still read when the accounts have a key.
        if (root.is_object() && root.contains("ciphertext")) {
            if (!accountsKey)
                throw VorlixError(QStringLiteral("the accounts are locked"));
            const vault::SecureBuffer plain =
                vault::open(*accountsKey, bytes, vault::kSyncStateFormat);
            root = Json::parse(plain.view(), nullptr, false);
        }
        vault::wipe(bytes);
        return stateFromJson(root);
    } catch (const VorlixError& e) {
        // Adds the path to the bare reasons thrown above and in stateFromJson(), such as "no
        // device id".
        throw VorlixError(
            QStringLiteral("The sync state %1 cannot be read: %2").arg(path, e.message()));
    } catch (const nlohmann::json::exception&) {
        throw VorlixError(QStringLiteral("The sync state %1 is damaged").arg(path));
    }
}

void storeState(const QString& accountsPath, const LocalState& state,
                const vault::Key* accountsKey) {
    std::string text = stateToJson(state).dump();
    QByteArray out = accountsKey ? vault::seal(*accountsKey, text, vault::kSyncStateFormat)
                                 : QByteArray::fromStdString(text);
    vault::wipe(text);
    const QString path = statePath(accountsPath);
    QSaveFile file(path);
    // The steps stop at the first failure, and only commit() replaces the file, so a failed write
    // leaves the earlier state in place. The permissions are narrowed before any content is
    // written.
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                         accounts_file::writeWhole(file, out.constData(), out.size()) &&
                         file.commit();
    vault::wipe(out);
    if (!written)
        throw VorlixError(QStringLiteral("The sync state %1 could not be written: %2")
                              .arg(path, accounts_file::writeFailure(file)));
}

bool forgetState(const QString& accountsPath) {
    bool forgotten = true;
    // `forgotten` stands last in the condition so that a failure on the first file does not keep
    // the second from being removed. A file that is not there counts as forgotten.
    for (const QString& path : {statePath(accountsPath), digestPath(lockPath(accountsPath))})
        forgotten = (!QFileInfo::exists(path) || QFile::remove(path)) && forgotten;
    return forgotten;
}

Pass run(const QString& chosenFolder, const vault::Key& key, LocalState state,
         const AccountList& local, const QString& lockPath, const QDateTime& now) {
    // Another device writes under our id (a copied home folder): this one takes a new id before
    // it stamps anything, and reads the other's files as a peer's.
    if (!ownsLog(chosenFolder, state.own, lockPath)) {
        state.own.device = newId();
        state.own.logDigest.clear();
    }
    Pass pass;
    pass.list = local;
    // Made only now that the device id is settled, and started from the last stamp kept by the
    // previous pass.
    Clock clock(state.own.device, state.clock);
    const auto readFolder = [&] {
        Reading reading = read(chosenFolder, key, state.own, state.signatures);
        // Leaves run() without a Pass, so the caller's state stays as it was. On a first pass
        // append() has not run yet; on a later one it has.
        if (reading.needsPasswordAgain)
            throw NeedsPasswordAgain();
        // On a first pass the clock learns these stamps before this device's changes are stamped.
        // On a later pass it learns them afterwards, and they reach the next pass through
        // state.clock.
        for (const auto& [device, stamp] : reading.state.latestByDevice())
            clock.observe(stamp);
        return reading;
    };
    // A first pass reads the folder before it logs anything (see firstList()), and that reading
    // is the pass's.
    std::optional<Reading> reading;
    // True for a new state, and again on later passes for as long as no record has come from
    // either side.
    if (state.merged.isEmpty()) {
        reading = readFolder();
        // The folder's state becomes the base of the comparison below, so only what firstList()
        // adds to it is logged. An empty folder leaves the local list as it is, and all of it is
        // logged.
        std::swap(state.merged, reading->state);
        if (!state.merged.isEmpty())
            pass.list = firstList(state.merged, local, now.toMSecsSinceEpoch());
    }
    // Must come before the comparison, so that each record can be followed by its id from its
    // first change on.
    giveIds(pass.list);
    pass.changes = state.merged.changesFrom(pass.list, clock, now.toMSecsSinceEpoch());
    // Joined before append(), which is given the changes and also the whole state that holds them.
    state.merged.join(pass.changes);
    append(chosenFolder, key, state.own, pass.changes, state.merged, lockPath);
    // On a first pass the folder's state is already in `merged` and is not read again; what others
    // write after that reading comes in with the next pass.
    if (!reading) {
        reading = readFolder();
        state.merged.join(reading->state);
    }
    state.clock = clock.last();
    state.signatures = std::move(reading->signatures);
    // Takes the id this pass ran under, before it may be replaced below, so that the device does
    // not list itself as a peer.
    state.peers = mergedPeers(state.peers, reading->peers, state.own.device);
    state.unreadable = std::move(reading->unreadable);
    if (reading->ownIdTaken) {
        // Found only now (the other device wrote meanwhile): the next pass goes on under a new
        // id, and its first files carry everything again.
        state.own.device = newId();
        state.own.logDigest.clear();
    }
    pass.list = state.merged.view();
    // Compared with the list as it was handed in, so ids given above can count as a change even
    // when no other device sent anything.
    pass.listChanged = pass.list != local;
    pass.conflictCopies = std::move(reading->conflictCopies);
    // Moved last, because the list above is still made from its merged state.
    pass.state = std::move(state);
    return pass;
}

QString statusLine(const LocalState& state, const QDateTime& now) {
    Q_UNUSED(now);
    const qsizetype others = state.peers.size();
    QString line = others == 0   ? QStringLiteral("Waiting for another device")
                   : others == 1 ? QStringLiteral("In step with 1 other device")
                                 : QStringLiteral("In step with %1 other devices").arg(others);
    // Finds the peer with the latest known change. Peers with a null stamp are passed over, so if
    // no peer has a stamp the line ends after the count; of equal stamps the first is kept.
    const Peer* latest = nullptr;
    for (const Peer& peer : state.peers)
        if (!peer.latest.isNull() && (!latest || latest->latest < peer.latest))
            latest = &peer;
    if (latest)
        line +=
            QStringLiteral(" · last change from %1 at %2")
                .arg(latest->name,
                     QLocale::system().toString(QDateTime::fromMSecsSinceEpoch(latest->latest.wall),
                                                QLocale::ShortFormat));
    return line;
}

} // namespace syncing
