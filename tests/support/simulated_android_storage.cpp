// Simulated Android shared storage.
#include "support/simulated_android_storage.h"

#include "core/errors.h"

namespace export_utils {

// Plays Android shared storage from a map of entries keyed by URI, with a stream class that writes
// back into the same map. Each storage call first adds its line to `calls`, then puts its knob to
// trigger(), and only then does its work, so a call made to fail is still on record and changes no
// entry. The usual path is insert() for a URI, openOutputStream() on that URI, write() for the
// blocks, then close(). The stream keeps no bytes itself: it looks its entry up again on each call
// through a bare pointer to the storage, which must outlive it.
class SimulatedOutputStream : public AndroidOutputStream {
public:
    SimulatedOutputStream(SimulatedAndroidStorage* storage, QString uri)
        : m_storage(storage), m_uri(std::move(uri)) {}

    void write(const QByteArray& block) override {
        m_storage->calls << QStringLiteral("write %1 %2").arg(m_uri).arg(block.size());
        // The answer is ignored, as a write has no null to return: Outcome::Null lets the block
        // through, and Outcome::Throw stops it before a byte is stored.
        m_storage->trigger(m_storage->writeCall, m_storage->nameOf(m_uri), "write");
        auto it = m_storage->entries.find(m_uri);
        if (it == m_storage->entries.end())
            throw VorlixError(QStringLiteral("write: no entry %1").arg(m_uri));
        it->bytes.append(block);
        it->blockSizes.append(block.size());
    }

    void close() override {
        m_storage->calls << QStringLiteral("close %1").arg(m_uri);
        m_storage->trigger(m_storage->closeCall, m_storage->nameOf(m_uri), "close");
        auto it = m_storage->entries.find(m_uri);
        if (it != m_storage->entries.end())
            it->closed = true;
    }

private:
    SimulatedAndroidStorage* m_storage;
    QString m_uri;
};

bool SimulatedAndroidStorage::trigger(const Knob& knob, const QString& displayName,
                                      const char* call) const {
    if (knob.outcome == Outcome::Normal)
        return false;
    // A null name marks a call that concerns no entry, so the suffix is not looked at. With
    // onlySuffix ".txt", "a.html" is spared and "a.txt" is hit.
    if (!knob.onlySuffix.isEmpty() && !displayName.isNull() &&
        !displayName.endsWith(knob.onlySuffix))
        return false;
    if (knob.outcome == Outcome::Throw)
        throw VorlixError(QStringLiteral("simulated %1 failure").arg(QString::fromLatin1(call)));
    return true;
}

QString SimulatedAndroidStorage::nameOf(const QString& uri) const {
    const auto it = entries.find(uri);
    return it == entries.end() ? QStringLiteral("") : it->displayName;
}

std::optional<QString> SimulatedAndroidStorage::downloadsCollectionUri() {
    calls << QStringLiteral("downloadsCollectionUri");
    if (trigger(downloadsCollection, QString(), "MediaStore.Downloads lookup"))
        return std::nullopt;
    return kDownloadsUri;
}

std::optional<QString> SimulatedAndroidStorage::externalContentUri() {
    calls << QStringLiteral("externalContentUri");
    if (trigger(genericCollection, QString(), "MediaStore lookup"))
        return std::nullopt;
    return kGenericUri;
}

std::optional<QString> SimulatedAndroidStorage::insert(const QString& collectionUri,
                                                       const QString& displayName,
                                                       const QString& mimeType) {
    calls << QStringLiteral("insert %1 %2 %3").arg(collectionUri, displayName, mimeType);
    if (trigger(insertCall, displayName, "insert"))
        return std::nullopt;
    // Both collections share one counter that never goes back: the first insert ends in "/1", and
    // a removed entry's URI is not given out again. Inserting a display name twice makes two
    // entries.
    const QString uri = collectionUri + QLatin1Char('/') + QString::number(m_nextId++);
    Entry entry;
    entry.displayName = displayName;
    entry.mimeType = mimeType;
    entries.insert(uri, entry);
    return uri;
}

std::unique_ptr<AndroidOutputStream> SimulatedAndroidStorage::openOutputStream(const QString& uri) {
    calls << QStringLiteral("open %1").arg(uri);
    if (trigger(openCall, nameOf(uri), "openOutputStream"))
        return nullptr;
    return std::make_unique<SimulatedOutputStream>(this, uri);
}

void SimulatedAndroidStorage::remove(const QString& uri) {
    calls << QStringLiteral("delete %1").arg(uri);
    if (trigger(removeCall, nameOf(uri), "delete"))
        return;
    entries.remove(uri);
}

QString SimulatedAndroidStorage::publicDownloadsPath() {
    calls << QStringLiteral("publicDownloadsPath");
    if (trigger(publicDirCall, QString(), "getExternalStoragePublicDirectory"))
        return QString();
    return publicDownloadsDir;
}

const SimulatedAndroidStorage::Entry*
SimulatedAndroidStorage::entryNamed(const QString& displayName) const {
    // Goes in URI order, compared as text, so "/10" comes before "/2" when names repeat. The
    // pointer leads into `entries` and must not be kept past that entry's removal.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        if (it->displayName == displayName)
            return &*it;
    return nullptr;
}

} // namespace export_utils
