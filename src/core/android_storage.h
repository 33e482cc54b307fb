// The Android shared storage the backups reach: MediaStore Downloads and the public Downloads
// folder.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

namespace export_utils {

// An output stream of a content entry (ContentResolver.openOutputStream).
class AndroidOutputStream {
public:
    virtual ~AndroidOutputStream() = default;
    // Writes the whole block or throws VorlixError.
    virtual void write(const QByteArray& block) = 0;
    virtual void close() = 0;
};

// Every call may throw VorlixError when the platform refuses.
class AndroidStorage {
public:
    virtual ~AndroidStorage() = default;

    // MediaStore.Downloads.EXTERNAL_CONTENT_URI; nullopt where the platform has no such collection.
    virtual std::optional<QString> downloadsCollectionUri() = 0;
    // MediaStore.EXTERNAL_CONTENT_URI, the generic collection; nullopt where it is missing.
    virtual std::optional<QString> externalContentUri() = 0;
    // ContentResolver.insert with the columns _display_name and mime_type; nullopt for a null URI.
    virtual std::optional<QString> insert(const QString& collectionUri, const QString& displayName,
                                          const QString& mimeType) = 0;
    // ContentResolver.openOutputStream; null when the resolver gives none.
    virtual std::unique_ptr<AndroidOutputStream> openOutputStream(const QString& uri) = 0;
    // ContentResolver.delete(uri, null, null).
    virtual void remove(const QString& uri) = 0;
    // Environment.getExternalStoragePublicDirectory(DIRECTORY_DOWNLOADS).getAbsolutePath().
    virtual QString publicDownloadsPath() = 0;
};

} // namespace export_utils
