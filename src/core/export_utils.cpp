// Backup export: the driver, the desktop folders and writers, and the Android shared-storage path.
#include "core/export_utils.h"

#include "core/android_storage.h"
#include "core/backup_formats.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/traceback.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <cmath>
#ifdef Q_OS_WIN
#include <QSettings>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace export_utils {
namespace {

// What the user sees.
const QString kNoAccounts = QStringLiteral("There are no accounts to export");
// One arg() call fills both names, because arg() replaces each occurrence of the lowest-numbered
// marker. The base name goes in without an extension.
const QString kSavedInDownloads = QStringLiteral("Backups Saved in Downloads:\n%1.txt\n%1.html");
const QString kInAppDir = QStringLiteral("Backups in app dir:\n%1.txt");
const QString kErrorCreatingBackups = QStringLiteral("Error creating backups.");
const QString kErrorCreatingBackupsDesktop = QStringLiteral("Error al crear backups");
const QString kTxtSaved = QStringLiteral("Backup TXT saved:\n%1");
const QString kHtmlSaved = QStringLiteral("Backup HTML saved:\n%1");
const QString kTxtFailed = QStringLiteral("Error creating TXT backup");
const QString kHtmlFailed = QStringLiteral("Error creating HTML backup");

// A file of 20000 bytes is read as 8192, 8192 and 3616 bytes, and the next read returns 0 and ends
// the copy loop.
constexpr qint64 kCopyBlock = 8192;
// The same rights as mode 0600, which the POSIX branch of writeBackupFile passes to open().
constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// permissions() also reports the current user's rights in separate User bits. Masking with these
// nine bits drops them; otherwise a file that is already 0600 would not compare equal to
// kOwnerOnly.
constexpr auto kModeBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                           QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                           QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// Null means there is no Android storage. The pointer is borrowed: nothing here deletes it, so the
// object given to probeAndroid must outlive its use. The atomic covers the pointer, not calls on
// the object.
std::atomic<AndroidStorage*> g_storage{nullptr};

// Built on first use, so no other static object has to be ready earlier. The language guards that
// first construction, but a later replacement through setEnvironment takes no lock, so replace it
// while no export is running.
Environment& currentEnvironment() {
    static Environment env = defaultEnvironment();
    return env;
}

// noquote() keeps the text as it is: without it a QString is logged in quotation marks, with
// backslashes in Windows paths doubled and line breaks escaped.
void logInfo(const QString& text) {
    qCInfo(lcExport).noquote() << text;
}
void logWarning(const QString& text) {
    qCWarning(lcExport).noquote() << text;
}
void logError(const QString& text) {
    qCCritical(lcExport).noquote() << text;
}

// Joins a folder and a name with the platform's separator, as the platform's own path join does.
QString joinPath(const QString& dir, const QString& name) {
    // With no folder the bare name is returned, which the system then reads relative to the
    // current directory.
    if (dir.isEmpty())
        return name;
    // Both separators are tested because on Windows a path may end in "/" as well as in the native
    // backslash. "/home/u" and "/home/u/" both give "/home/u/Downloads".
    if (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QDir::separator()))
        return dir + name;
    return dir + QDir::separator() + name;
}

// Works on the text of the path alone, so the file need not exist. A path that ends in "/" gives
// an empty name.
QString lastComponent(const QString& path) {
    return QFileInfo(path).fileName();
}

// `path`, created with any missing parents when it does not exist.
QString ensureFolder(const QString& path) {
    if (!QFileInfo::exists(path) && !QDir().mkpath(path))
        throw VorlixError(QStringLiteral("Cannot create directory %1").arg(path));
    return path;
}

// Chooses by the platform name passed in, not by the system it was built for. Windows asks the
// registry reader first, Linux and macOS take the first existing candidate, and any other name
// goes straight to "Downloads" in the home folder, which is created if needed. Throws VorlixError
// when that folder cannot be made.
QString chooseDesktopFolder(const QString& platform_name) {
    const Environment& env = environment();
    const QString home = env.homeDir();
    const QString downloads = joinPath(home, QStringLiteral("Downloads"));
    if (platform_name == QLatin1String("win")) {
        // Silent fallback: a missing key or value just means the home's Downloads.
        try {
            // An environment may leave this reader unset. That case, an empty result and an
            // exception all end at the home's Downloads below.
            if (env.readRegistryDownloads) {
                if (const std::optional<QString> value = env.readRegistryDownloads())
                    return *value; // used as given: neither tested nor created
            }
        } catch (const std::exception&) {
        }
        return ensureFolder(downloads);
    }
    if (platform_name == QLatin1String("linux") || platform_name == QLatin1String("macosx")) {
        // The order is the preference. A home with both "Downloads" and "Descargas" gives
        // "Downloads"; one with only "Descargas" gives that, and no second folder is created.
        static const QStringList candidates{
            QStringLiteral("Downloads"), QStringLiteral("Descargas"),
            QStringLiteral("Téléchargements"), QStringLiteral("Download")};
        for (const QString& name : candidates) {
            const QString folder = joinPath(home, name);
            if (QFileInfo::exists(folder))
                return folder;
        }
    }
    // Reached when no candidate exists and for platform names not handled above, including
    // "android" while no storage is installed.
    return ensureFolder(downloads);
}

// Turns remove()'s false into an exception, so callers handle it in the same catch as their other
// failures.
void removeFile(const QString& path) {
    QFile file(path);
    if (!file.remove())
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
}

// Called once both files have reached Downloads. A failed removal is therefore only a warning and
// must not escape, or exportAndroid would treat a finished export as failed.
void removeTemporaryFiles(const QString& txtPath, const QString& htmlPath) {
    try {
        removeFile(txtPath);
        removeFile(htmlPath);
        logInfo(QStringLiteral("Archivos temporales eliminados."));
    } catch (const std::exception& cleanup_error) {
        logWarning(QStringLiteral("Error eliminando archivos temporales: ") +
                   errorText(cleanup_error));
    }
}

// Copies content, permission bits and time stamps, replacing a file of the same name.
void copyWithMetadata(const QString& source, const QString& target) {
    // exists() follows links and is false for one whose target is gone, so isSymLink() is needed
    // to catch that case. Removing a link removes the link itself, not what it points to.
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() || targetInfo.isSymLink())
        removeFile(target);
    QFile in(source);
    // copy() refuses to overwrite an existing file, which is why the target is removed first. It
    // carries the permission bits over but not the times, so those are set below.
    if (!in.copy(target))
        throw VorlixError(
            QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, in.errorString()));
    const QFileInfo sourceInfo(source);
    QFile out(target);
    // Opening for read and write neither truncates nor changes the times; setFileTime needs it
    // open.
    if (!out.open(QIODevice::ReadWrite) ||
        !out.setFileTime(sourceInfo.lastModified(), QFileDevice::FileModificationTime) ||
        !out.setFileTime(sourceInfo.lastRead(), QFileDevice::FileAccessTime))
        throw VorlixError(QStringLiteral("%1: %2").arg(out.errorString(), target));
}

// The Android branch of the driver: temporary files in the data folder, then the Downloads
// collection, then the public Downloads folder, else the data folder itself.
bool exportAndroid(const AccountList& accounts, const FeedbackFunc& show,
                   const QString& user_data_dir, const QString& filename_base) {
    // Tells the outer catch whether a usable backup exists. It is set only after writeBackupFile
    // has returned, so a TXT write that fails halfway does not count.
    bool txtWritten = false;
    try {
        logInfo(QStringLiteral("Iniciando exportación en Android"));
        const QString temp_filepath_base = joinPath(user_data_dir, filename_base);
        logInfo(QStringLiteral("Guardando archivos temporales en: ") + temp_filepath_base);
        // Both texts are built before either file is written, so a failure in a generator leaves
        // nothing new on disk and ends in the "Error creating backups." message.
        const QString txt = generate_txt_content(accounts);
        const QString html = generate_html_content(accounts, filename_base);
        const QString tempTxt = temp_filepath_base + QStringLiteral(".txt");
        const QString tempHtml = temp_filepath_base + QStringLiteral(".html");
        // The data folder comes first because both later routes copy from these files, and because
        // they remain as the backup if neither route works.
        writeBackupFile(tempTxt, txt);
        txtWritten = true;
        writeBackupFile(tempHtml, html);
        logInfo(QStringLiteral("Archivos temporales guardados en user_data_dir"));

        const QString txtName = filename_base + QStringLiteral(".txt");
        const QString htmlName = filename_base + QStringLiteral(".html");
        // Both copies are attempted, also when the first fails.
        const bool txtCopied = _save_single_file_to_downloads_media_store_android(tempTxt, txtName);
        // The helper reports failure by returning false instead of throwing, which is what lets
        // this second call run after a failed first one.
        const bool htmlCopied =
            _save_single_file_to_downloads_media_store_android(tempHtml, htmlName);
        // One copy is not enough: if either failed, both files go through the direct route below.
        if (txtCopied && htmlCopied) {
            show(kSavedInDownloads.arg(filename_base));
            logInfo(QStringLiteral(
                "Ambos archivos movidos exitosamente a Downloads usando MediaStore."));
            removeTemporaryFiles(tempTxt, tempHtml);
            return true;
        }

        logWarning(
            QStringLiteral("MediaStore falló, intentando guardar directamente en DownloadDir"));
        // This inner try keeps a failure of the direct route away from the outer catch, so control
        // goes on to the data folder message below.
        try {
            AndroidStorage* storage = androidStorage();
            if (!storage)
                throw VorlixError(QStringLiteral("The Android storage is not installed"));
            const QString download_dir_path = storage->publicDownloadsPath();
            // The public folder is not created when it is missing; the case is logged and the
            // files stay in the data folder.
            if (QFileInfo::exists(download_dir_path)) {
                logInfo(QStringLiteral("Directorio de Downloads encontrado: ") + download_dir_path);
                copyWithMetadata(tempTxt, joinPath(download_dir_path, txtName));
                copyWithMetadata(tempHtml, joinPath(download_dir_path, htmlName));
                show(kSavedInDownloads.arg(filename_base));
                logInfo(QStringLiteral("Backups guardados: ") + txtName);
                logInfo(QStringLiteral("Backups guardados: ") + htmlName);
                logInfo(QStringLiteral("Archivos copiados exitosamente a DownloadDir."));
                // Removal comes after both copies. If either copy throws, this line is skipped and
                // both temporary files are still there to serve as the backup.
                removeTemporaryFiles(tempTxt, tempHtml);
                return true;
            }
            logError(QStringLiteral("Directorio de Downloads no existe: ") + download_dir_path);
        } catch (const std::exception& direct_save_error) {
            logError(QStringLiteral("Error guardando directamente en DownloadDir: ") +
                     errorText(direct_save_error));
        }

        // From here the temporary files are the backup, so they are deliberately not removed and
        // the export counts as done.
        show(kInAppDir.arg(filename_base));
        logInfo(QStringLiteral("Archivos dejados en user_data_dir como fallback final."));
        return true;
    } catch (const std::exception& internal_error) {
        logError(QStringLiteral("Error interno en exportación Android: ") +
                 errorText(internal_error));
        logError(tracebackText(internal_error));
        // Without the TXT file there is no backup anywhere: that is not "saved".
        if (!txtWritten) {
            show(kErrorCreatingBackups);
            return false;
        }
        // The TXT file is complete but a later step threw, for example writing the HTML file. The
        // message names only the TXT file, the one known to be written.
        show(kInAppDir.arg(filename_base));
        return true;
    }
}

#ifdef Q_OS_WIN
// Returns no value both when the registry cannot be read and when the entry is missing;
// chooseDesktopFolder then falls back to the home folder.
std::optional<QString> readRegistryDownloadsFolder() {
    QSettings key(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion"
                                 "\\Explorer\\Shell Folders"),
                  QSettings::NativeFormat);
    // NativeFormat makes QSettings read the registry instead of a file, and a missing entry comes
    // back as an invalid QVariant, tested next.
    const QVariant value = key.value(QStringLiteral("{374DE290-123F-4565-9164-39C4925E467B}"));
    if (key.status() != QSettings::NoError || !value.isValid())
        return std::nullopt;
    return value.toString();
}
#endif

} // namespace

Environment defaultEnvironment() {
    Environment env;
    // homePath() uses "/" on every platform. Converting it here keeps Windows paths uniform once
    // joinPath adds backslashes.
    env.homeDir = [] { return QDir::toNativeSeparators(QDir::homePath()); };
#ifdef Q_OS_WIN
    env.readRegistryDownloads = readRegistryDownloadsFolder;
    env.crlfLineEnds = true;
#else
    // With no value, the "win" branch of chooseDesktopFolder also works on other systems and ends
    // at the home's Downloads.
    env.readRegistryDownloads = []() -> std::optional<QString> { return std::nullopt; };
    env.crlfLineEnds = false;
#endif
    // Reads the time through vclock, so a clock set with setClock() also decides the backup's file
    // name.
    env.localNow = [] {
        // The fraction below a millisecond is cut: 1.2345 s is 1234.5 ms and becomes 1234. floor()
        // also rounds down for times before 1970, where a plain cast would round towards zero.
        return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(vclock::now() * 1000.0)),
                                              Qt::LocalTime);
    };
    return env;
}

// The reference stays valid after setEnvironment, which assigns into the same object, but what it
// shows changes. Don't keep it across a replacement and expect the old values.
const Environment& environment() {
    return currentEnvironment();
}
// Replaces the whole environment, so a caller changing one member should start from
// defaultEnvironment() and set the rest from there.
void setEnvironment(Environment env) {
    currentEnvironment() = std::move(env);
}
void resetEnvironment() {
    currentEnvironment() = defaultEnvironment();
}

// Sets the storage for all later exports; passing null switches the Android route off again. Call
// it before exporting, since export_accounts_to_files tests it on each run.
void probeAndroid(AndroidStorage* storage) {
    g_storage.store(storage);
    logInfo(storage ? QStringLiteral("export_utils: Android imports successful")
                    : QStringLiteral("export_utils: Android imports not available"));
}
bool androidAvailable() {
    return g_storage.load() != nullptr;
}
// A separate load from androidAvailable(), so the result may be null even just after that returned
// true. Callers test it again before use.
AndroidStorage* androidStorage() {
    return g_storage.load();
}

// A type of its own, so that the desktop writer can pick this failure out with dynamic_cast and
// show its message to the user.
LinkInTheWay::LinkInTheWay(const QString& path)
    : VorlixError(QStringLiteral("%1 is a symbolic link: a backup is never written through one")
                      .arg(path)) {}

// Not a pure query: the fallback folder is created when it does not exist, and the call throws if
// that fails.
QString desktopExportFolder(const QString& platformName) {
    return chooseDesktopFolder(platformName);
}

// 5 March 2024, 07:08:09 gives "Vorlix-BAK-2024-03-05-07-08-09". The zero-padded fields make names
// sort by time, and hyphens replace colons, which Windows forbids in file names. The resolution is
// one second: a second export to the same folder within that second replaces the first.
QString backupBaseName(const QDateTime& localTime) {
    return QStringLiteral("Vorlix-BAK-") +
           localTime.toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
}

// Writes the whole text to `path` as UTF-8, replacing an existing file, and throws VorlixError on
// any failure. The steps run in a fixed order: refuse a link, open and empty the file, restrict
// its rights, then write. An existing file is emptied at opening, so a later failure does not
// bring its old content back.
void writeBackupFile(const QString& path, const QString& content) {
    QByteArray bytes = content.toUtf8();
    // Line ends are converted by hand because the file is opened without QIODevice::Text. "a\nb"
    // grows from 3 to 4 bytes here, and the size check after write() compares against the
    // converted length.
    if (environment().crlfLineEnds)
        bytes.replace('\n', "\r\n");
    QFile file(path);
    // Backups hold every secret in clear, under a name anyone can predict: a link planted there
    // would send them wherever it points, so the last part of the path is never followed. A new
    // file is created owner-only ...
#ifdef Q_OS_WIN
    if (QFileInfo(path).isSymLink())
        throw LinkInTheWay(path);
    // The rights passed here apply only when open() creates the file; an existing one keeps its
    // own until setPermissions below.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kOwnerOnly))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
#else
    // O_NOFOLLOW makes the refusal part of opening itself, leaving no gap between a test and the
    // open. It concerns the last path component only, so linked parent folders still work.
    // O_CLOEXEC keeps the descriptor out of programs this process starts, and 0600 applies only to
    // a newly created file.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // With O_NOFOLLOW, ELOOP is how open() reports a link at the last component. errno has to be
    // read before another call can overwrite it.
    if (fd < 0 && errno == ELOOP)
        throw LinkInTheWay(path);
    if (fd < 0)
        throw VorlixError(QStringLiteral("%1: %2").arg(qt_error_string(errno), path));
    // AutoCloseHandle gives the descriptor to the QFile once this succeeds, so exceptions thrown
    // below still close it. On failure ownership has not passed, hence the explicit close.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
    }
#endif
    // ... and a replaced one, which open() leaves with its old rights, is restricted while
    // it is still empty.
    if ((file.permissions() & kModeBits) != kOwnerOnly && !file.setPermissions(kOwnerOnly))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
    // write() may only fill QFile's buffer. flush() hands the bytes to the system, so a full disk
    // is noticed here and not after success has been reported.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
    file.close();
    // close() returns nothing, so a failure during it can only be seen through error().
    if (file.error() != QFileDevice::NoError)
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
}

// Entry point of the export. Returns true when a backup exists, which on Android may be just the
// one in the data folder. Failures come back as false plus a feedback message and not as an
// exception from the steps inside the try.
bool export_accounts_to_files(const AccountList& accounts,
                              const FeedbackFunc& show_export_feedback_func,
                              const QString& platform_name, const QString& user_data_dir) {
    if (accounts.isEmpty()) {
        show_export_feedback_func(kNoAccounts);
        return false;
    }
    try {
        // Computed once, so both files share it.
        const QString filename_base = backupBaseName(environment().localNow());
        logInfo(QStringLiteral("export_utils: Plataforma detectada para exportar: ") +
                platform_name);
        // Both conditions are needed: "android" without an installed storage goes on to the
        // desktop route and the home's Downloads.
        if (platform_name == QLatin1String("android") && androidAvailable())
            return exportAndroid(accounts, show_export_feedback_func, user_data_dir, filename_base);
        const QString folder = chooseDesktopFolder(platform_name);
        // This call and exportAndroid catch and report their own failures. The catch below is
        // mainly for the steps before them, such as a folder that cannot be created, so the user
        // gets one message.
        return _save_txt_and_html_files_other_platforms(joinPath(folder, filename_base), accounts,
                                                        show_export_feedback_func);
    } catch (const std::exception& e) {
        logError(QStringLiteral("Error al exportar cuentas en export_utils: ") + errorText(e));
        logError(tracebackText(e));
        show_export_feedback_func(kErrorCreatingBackups);
        return false;
    }
}

// Expects a path without an extension and adds ".txt" and ".html" itself. The folder must already
// exist, as writeBackupFile does not create it.
bool _save_txt_and_html_files_other_platforms(const QString& filepath_base,
                                              const AccountList& accounts,
                                              const FeedbackFunc& show_export_feedback_func) {
    try {
        const QString txt_filepath = filepath_base + QStringLiteral(".txt");
        // The TXT file comes first, so when the HTML step fails the result is false although the
        // TXT file is already in place.
        writeBackupFile(txt_filepath, generate_txt_content(accounts));
        logInfo(QStringLiteral("Archivo TXT guardado exitosamente: ") + txt_filepath);

        // Taken back from the path so that the HTML page and the message carry the same name as
        // the files.
        const QString filename_base = lastComponent(filepath_base);
        const QString html_filepath = filepath_base + QStringLiteral(".html");
        writeBackupFile(html_filepath, generate_html_content(accounts, filename_base));
        logInfo(QStringLiteral("Archivo HTML guardado exitosamente: ") + html_filepath);

        show_export_feedback_func(kSavedInDownloads.arg(filename_base));
        logInfo(QStringLiteral("Backups guardados: %1.txt\n%1.html").arg(filename_base));
        return true;
    } catch (const std::exception& e) {
        logError(QStringLiteral("Error al guardar archivos de exportación en otras plataformas: ") +
                 errorText(e));
        logError(tracebackText(e));
        // A link in the way is named: the person can remove it, and should know it was there.
        const auto* link = dynamic_cast<const LinkInTheWay*>(&e);
        show_export_feedback_func(link ? kErrorCreatingBackupsDesktop + u'\n' + link->message()
                                       : kErrorCreatingBackupsDesktop);
        return false;
    }
}

// Writes to exactly the path given: no extension is added and no folder is created. The user sees
// only the file name, while the log gets the full path.
bool save_txt_file(const QString& filepath, const AccountList& accounts,
                   const FeedbackFunc& show_export_feedback_func) {
    try {
        writeBackupFile(filepath, generate_txt_content(accounts));
        show_export_feedback_func(kTxtSaved.arg(lastComponent(filepath)));
        logInfo(QStringLiteral("Backup TXT guardado exitosamente: ") + filepath);
        return true;
    } catch (const std::exception& e) {
        logError(QStringLiteral("Error al guardar archivo TXT: ") + errorText(e));
        show_export_feedback_func(kTxtFailed);
        return false;
    }
}

bool save_html_file(const QString& filepath, const AccountList& accounts,
                    const FeedbackFunc& show_export_feedback_func) {
    try {
        QString filename = lastComponent(filepath);
        // The page gets the name without its extension, as in the full export: "/tmp/mine.html"
        // gives "mine". The match is case-sensitive.
        filename.remove(QStringLiteral(".html"));
        writeBackupFile(filepath, generate_html_content(accounts, filename));
        show_export_feedback_func(kHtmlSaved.arg(lastComponent(filepath)));
        logInfo(QStringLiteral("Backup HTML guardado exitosamente: ") + filepath);
        return true;
    } catch (const std::exception& e) {
        logError(QStringLiteral("Error al guardar archivo HTML: ") + errorText(e));
        show_export_feedback_func(kHtmlFailed);
        return false;
    }
}

// Copies one finished file into the Android Downloads collection in three steps: find the
// collection's URI, insert an entry, then stream the file into it. Each failure is logged and
// returned as false. exportAndroid relies on that to try both files and then choose its fallback.
bool _save_single_file_to_downloads_media_store_android(const QString& source_file_path,
                                                        const QString& display_filename) {
    if (!androidAvailable()) {
        logWarning(QStringLiteral(
            "_save_single_file_to_downloads_media_store_android called on non-Android platform"));
        return false;
    }
    try {
        AndroidStorage* storage = androidStorage();
        if (!storage)
            throw VorlixError(QStringLiteral("The Android storage is not installed"));
        // Only a name ending in ".html" is registered as HTML; any other name counts as plain
        // text.
        const QString mimeType = display_filename.endsWith(QLatin1String(".html"))
                                     ? QStringLiteral("text/html")
                                     : QStringLiteral("text/plain");

        // No value and an empty string are treated alike: both mean there is no collection.
        std::optional<QString> collection;
        try {
            collection = storage->downloadsCollectionUri();
            if (collection && !collection->isEmpty()) {
                logInfo(QStringLiteral(
                    "Usando MediaStore.Downloads.EXTERNAL_CONTENT_URI (método preferido)"));
            } else {
                // The general URI is asked for only when the preferred call returns nothing. If
                // that call throws, control goes to the catch and this fallback is not tried.
                collection = storage->externalContentUri();
                if (collection && !collection->isEmpty())
                    logInfo(QStringLiteral(
                        "Usando MediaStore.EXTERNAL_CONTENT_URI (fallback genérico)"));
            }
        } catch (const std::exception& uri_error) {
            logError(QStringLiteral("Error al obtener URI de MediaStore: ") + errorText(uri_error));
            // Drops a value left from before the exception, so the test below ends the copy.
            collection.reset();
        }
        if (!collection || collection->isEmpty()) {
            logError(QStringLiteral("No se pudo obtener un URI válido de MediaStore para ") +
                     display_filename);
            return false;
        }

        try {
            // From here an entry exists in the collection before it has any content, which is why
            // a failed write has to remove it again.
            const std::optional<QString> uri =
                storage->insert(*collection, display_filename, mimeType);
            if (!uri || uri->isEmpty()) {
                logError(QStringLiteral("MediaStore insert devolvió un URI nulo para ") +
                         display_filename);
                return false;
            }
            const std::unique_ptr<AndroidOutputStream> stream = storage->openOutputStream(*uri);
            if (!stream) {
                logError(QStringLiteral("No se pudo abrir OutputStream para ") + display_filename);
                return false;
            }
            try {
                QFile source(source_file_path);
                if (!source.open(QIODevice::ReadOnly))
                    throw VorlixError(
                        QStringLiteral("%1: %2").arg(source.errorString(), source_file_path));
                // The block may start uninitialised because only the first n bytes, those just
                // read, are passed on.
                QByteArray buffer(kCopyBlock, Qt::Uninitialized);
                for (;;) {
                    const qint64 n = source.read(buffer.data(), kCopyBlock);
                    if (n < 0)
                        throw VorlixError(
                            QStringLiteral("%1: %2").arg(source.errorString(), source_file_path));
                    if (n == 0)
                        break;
                    // Builds an array of exactly n bytes with its own copy of the data, so a short
                    // last block carries no leftovers and the next read cannot change what was
                    // handed over.
                    stream->write(QByteArray(buffer.constData(), n));
                }
                source.close();
                logInfo(QStringLiteral("Archivo %1 escrito exitosamente usando MediaStore.")
                            .arg(display_filename));
                // A failing close comes after the success line and still counts as a failure.
                stream->close();
                return true;
            } catch (const std::exception& write_error) {
                logError(QStringLiteral("Error escribiendo datos al OutputStream: ") +
                         errorText(write_error));
                // The stream is closed before its entry is removed. It may already be broken or
                // closed, so an error here is ignored: the copy has failed in any case.
                try {
                    stream->close();
                } catch (const std::exception&) {
                }
                try {
                    // Keeps a half-written backup from staying visible in Downloads. If the
                    // removal fails too, that is only logged and the result is still false.
                    storage->remove(*uri);
                    logInfo(QStringLiteral(
                        "Entrada MediaStore eliminada debido a error de escritura."));
                } catch (const std::exception& delete_error) {
                    logError(QStringLiteral("Error eliminando entrada MediaStore incompleta: ") +
                             errorText(delete_error));
                }
                return false;
            }
        } catch (const std::exception& insert_or_write_error) {
            // Catches exceptions from insert and openOutputStream; those from writing are handled
            // above. Passing both texts in one arg() call matters: a "%1" inside the file name is
            // then not taken for a marker.
            logError(QStringLiteral("Error durante insert o escritura con MediaStore para %1: %2")
                         .arg(display_filename, errorText(insert_or_write_error)));
            logError(tracebackText(insert_or_write_error));
            return false;
        }
    } catch (const std::exception& e) {
        logError(
            QStringLiteral("Error general en _save_single_file_to_downloads_media_store_android "
                           "para %1: %2")
                .arg(display_filename, errorText(e)));
        logError(tracebackText(e));
        return false;
    }
}

} // namespace export_utils
