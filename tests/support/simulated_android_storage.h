// An Android shared storage held in memory, for tests: records every call, and each call can fail.
#pragma once

#include "core/android_storage.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace export_utils {

class SimulatedAndroidStorage : public AndroidStorage {
public:
    // What a call does: its normal work, return null (nullopt, a null stream, an empty path,
    // a deletion that removes nothing) or throw VorlixError.
    enum class Outcome { Normal, Null, Throw };
    struct Knob {
        Outcome outcome = Outcome::Normal;
        // When set (".txt", ".html"), the outcome applies only to entries whose display name
        // ends with it; calls that concern no entry (the collection look-ups, the public
        // folder) ignore it.
        QString onlySuffix;
    };

    struct Entry {
        QString displayName;
        QString mimeType;
        QByteArray bytes;
        QList<qsizetype> blockSizes; // one per write call
        bool closed = false;
    };

    std::optional<QString> downloadsCollectionUri() override;
    std::optional<QString> externalContentUri() override;
    std::optional<QString> insert(const QString& collectionUri, const QString& displayName,
                                  const QString& mimeType) override;
    std::unique_ptr<AndroidOutputStream> openOutputStream(const QString& uri) override;
    void remove(const QString& uri) override;
    QString publicDownloadsPath() override;

    // Test controls.
    Knob downloadsCollection; // MediaStore.Downloads.EXTERNAL_CONTENT_URI
    Knob genericCollection;   // MediaStore.EXTERNAL_CONTENT_URI
    Knob insertCall;
    Knob openCall;
    Knob writeCall;
    Knob closeCall;
    Knob removeCall;
    Knob publicDirCall;
    QString publicDownloadsDir; // what publicDownloadsPath() answers

    static inline const QString kDownloadsUri =
        QStringLiteral("content://media/external/downloads");
    static inline const QString kGenericUri = QStringLiteral("content://media/external/file");

    // What happened: entries by URI, and one line per call ("insert <collection> <name> <mime>",
    // "open <uri>", "write <uri> <size>", "close <uri>", "delete <uri>").
    QMap<QString, Entry> entries;
    QStringList calls;
    // The entry with that display name, or null.
    const Entry* entryNamed(const QString& displayName) const;

private:
    friend class SimulatedOutputStream;
    // Throws or answers true (null) for a knob that applies to `displayName`.
    bool trigger(const Knob& knob, const QString& displayName, const char* call) const;
    QString nameOf(const QString& uri) const;
    int m_nextId = 1;
};

} // namespace export_utils
