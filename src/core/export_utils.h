// The backup export: names, target folders per platform, the desktop writers and the Android path.
#pragma once

#include "core/account.h"
#include "core/errors.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace export_utils {

class AndroidStorage;

// Shows one message to the user (the main screen's export feedback popup).
using FeedbackFunc = std::function<void(const QString&)>;

// What the export reads from the machine, replaceable so every platform branch runs in tests.
struct Environment {
    // The user's home (the profile folder on Windows).
    std::function<QString()> homeDir;
    // The Downloads value of the user's shell folders in the Windows registry; nullopt (or a
    // throw) when the key or the value cannot be read.
    std::function<std::optional<QString>()> readRegistryDownloads;
    // The current local date and time.
    std::function<QDateTime()> localNow;
    // The platform's text convention: every line feed written as CR LF (Windows).
    bool crlfLineEnds = false;
};

// The real machine: QDir::homePath(), the registry under Windows (a reader that always fails
// elsewhere), the wall clock of core/clock.h in local time, CR LF on Windows.
Environment defaultEnvironment();
const Environment& environment();
void setEnvironment(Environment env);
void resetEnvironment();

// Installs the Android storage (null where the Android platform layer is absent), sets the
// module flag from it and logs the probe result. The app calls it once at start.
void probeAndroid(AndroidStorage* storage);
// The module flag ANDROID: true exactly when an Android storage is installed. (Android
// toolchains define ANDROID as a macro, so the flag cannot carry that name in code.)
bool androidAvailable();
AndroidStorage* androidStorage();

// The folder a desktop's export writes to: the home's Downloads (or the first of its localised
// namesakes that exists; the registry's folder on Windows), created when missing. Throws
// VorlixError when it cannot be created.
QString desktopExportFolder(const QString& platformName);

// "Vorlix-BAK-" and the local time as %Y-%m-%d-%H-%M-%S.
QString backupBaseName(const QDateTime& localTime);

// Exports every account into a TXT and an HTML backup for the platform and reports through
// `show_export_feedback_func`. True when the user was told the backups were saved.
bool export_accounts_to_files(const AccountList& accounts,
                              const FeedbackFunc& show_export_feedback_func,
                              const QString& platform_name, const QString& user_data_dir);

// Writes `filepath_base`.txt and `filepath_base`.html; true when both were written.
bool _save_txt_and_html_files_other_platforms(const QString& filepath_base,
                                              const AccountList& accounts,
                                              const FeedbackFunc& show_export_feedback_func);

// Single-file writers (not used by the export command).
bool save_txt_file(const QString& filepath, const AccountList& accounts,
                   const FeedbackFunc& show_export_feedback_func);
bool save_html_file(const QString& filepath, const AccountList& accounts,
                    const FeedbackFunc& show_export_feedback_func);

// Copies one file into the MediaStore Downloads collection; true when the entry was created
// and completely written.
bool _save_single_file_to_downloads_media_store_android(const QString& source_file_path,
                                                        const QString& display_filename);

// The name of a backup is a symbolic link (someone may have planted it at the predictable name):
// nothing is written through it. "<path> is a symbolic link: a backup is never written through
// one".
class LinkInTheWay : public VorlixError {
public:
    explicit LinkInTheWay(const QString& path);
};

// Writes one backup file as UTF-8 with the platform's line ends, owner-only (0600) before any
// content goes in, also when it replaces an existing file; never through a symbolic link at
// `path` (LinkInTheWay). Throws VorlixError.
void writeBackupFile(const QString& path, const QString& content);

} // namespace export_utils
