// Accounts store: atomic whole-file writes through QSaveFile, mode 0600, changes by others
// told by the file's signature, and read failures described without the file's content.
#include "core/accounts_store.h"

#include "core/account_rules.h"
#include "core/errors.h"
#include "core/json_input.h"
#include "core/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <string_view>
#include <utility>

#ifdef Q_OS_UNIX
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
using Json = nlohmann::ordered_json;

const QString kNotOverwritten = QStringLiteral("%1; the file is kept as it is");
const QString kProtected = QStringLiteral("The accounts file is protected by a password");
const QString kNoLongerProtected =
    QStringLiteral("The accounts file is no longer protected by a password");

std::shared_ptr<const Json> emptyData() {
    static const auto empty = std::make_shared<const Json>(Json::object());
    return empty;
}

// Identity of a file's content as the file system tells it: device, inode, size, modification
// time in nanoseconds. A writer that replaces the file (as every save here does) changes the
// inode; one that writes in place changes the size or the time.
#ifdef Q_OS_UNIX
QByteArray signatureOf(const struct stat& st) {
    return QByteArray::number(qulonglong(st.st_dev)) + ':' +
           QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_size)) + ':' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
}
#endif

// The signature of the file at `path`; empty when there is none.
QByteArray fileSignature(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return signatureOf(st);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return QByteArray::number(info.size()) + ':' +
           QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ':' +
           QByteArray::number(info.birthTime().toMSecsSinceEpoch());
#endif
}

// A cut-off protected file still holds its marker; calling it a damaged protected file gives the
// right message (the plain reader's would quote the broken text).
bool hasProtectedMarker(std::string_view text) {
    return text.find("\"vorlix-protected\"") != std::string_view::npos;
}

// Whether the text is a JSON object with one of the protected file's members, read without
// building the value.
struct TopLevelKeys : nlohmann::json_sax<Json> {
    int depth = 0;
    bool isObject = false;
    bool protectedMember = false;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        if (depth++ == 0)
            isObject = true;
        return true;
    }
    bool key(string_t& name) override {
        if (depth == 1 && accounts_file::isProtectedMember(name))
            protectedMember = true;
        return true;
    }
    bool end_object() override {
        --depth;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth;
        return true;
    }
    bool end_array() override {
        --depth;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }
};

void readBytes(const QByteArray& bytes, Json& plain, bool& isProtected) {
    json_input::Problem refused; // AccountsStore::parse() tells it, for a plain file
    plain = json_input::read(bytes, refused).value_or(Json(Json::value_t::discarded));
    isProtected =
        plain.is_discarded()
            ? hasProtectedMarker(std::string_view(bytes.constData(), std::size_t(bytes.size())))
            : accounts_file::isProtected(plain);
    if (isProtected)
        plain = Json(); // the envelope, which the protection reads from the bytes itself
}
} // namespace

AccountsStore::AccountsStore(const QString& path, Protection protection)
    : m_path(path), m_protection(std::move(protection)) {
    reload();
}

AccountsStore AccountsStore::open(const QString& path, Protection protection) {
    AccountsStore store(path, std::move(protection), Lenient{});
    try {
        store.reload();
    } catch (const VorlixError&) {
        // readError() keeps the message
    }
    return store;
}

void AccountsStore::reload() {
    // Taken before reading: a write that lands during the read then shows as a change.
    const QByteArray signature = fileSignature(m_path);
    m_data = emptyData();
    m_signature = signature;
    m_readError.clear();
    m_readNeedsPassword = false;
    QFile file(m_path);
    if (!file.exists())
        return;
    try {
        if (!file.open(QIODevice::ReadOnly))
            throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), m_path));
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), m_path));
        // One pass of the reader both tells a protected file from a plain one and reads the
        // plain one: ten thousand accounts are read once, not once per question.
        Json plain;
        bool isProtected = false;
        readBytes(bytes, plain, isProtected);
        if (isProtected) {
            if (!m_protection)
                throw accounts_file::NeedsPassword(kProtected);
            Json data = m_protection->read(bytes);
            if (!data.is_object())
                throw VorlixError(
                    QStringLiteral("Invalid JSON in %1: the top level is not an object")
                        .arg(m_path));
            m_data = std::make_shared<const Json>(std::move(data));
        } else {
            if (plain.is_discarded() || !plain.is_object())
                plain = parse(bytes, m_path); // throws, saying where and what
            // Someone took the protection off: the key held here no longer matches the file,
            // and writing under it would protect the file again behind the person's back.
            if (m_protection)
                throw accounts_file::NeedsPassword(kNoLongerProtected);
            m_data = std::make_shared<const Json>(std::move(plain));
        }
    } catch (const VorlixError& e) {
        m_readError = e.message();
        m_readNeedsPassword = dynamic_cast<const accounts_file::NeedsPassword*>(&e) != nullptr;
        throw;
    }
}

bool AccountsStore::changedOnDisk() const {
    return fileSignature(m_path) != m_signature;
}

nlohmann::ordered_json AccountsStore::parse(const QByteArray& bytes, const QString& path) {
    json_input::Problem problem;
    std::optional<Json> data = json_input::read(bytes, problem);
    if (!data)
        throw VorlixError(QStringLiteral("Invalid JSON in %1: %2")
                              .arg(path, json_input::message(bytes, problem)));
    if (!data->is_object())
        throw VorlixError(
            QStringLiteral("Invalid JSON in %1: the top level is not an object").arg(path));
    return std::move(*data);
}

bool AccountsStore::exists(const char* key) const {
    return m_data->contains(key);
}

nlohmann::ordered_json AccountsStore::get(const char* key) const {
    auto it = m_data->find(key);
    if (it == m_data->end())
        throw VorlixError(QStringLiteral("KeyError: %1").arg(QString::fromUtf8(key)));
    return *it;
}

std::optional<AccountList> AccountsStore::records(const char* key) const {
    const auto member = m_data->find(key);
    if (member == m_data->end() || !member->is_object())
        return std::nullopt;
    const auto list = member->find("list");
    if (list == member->end() || !list->is_array())
        return std::nullopt;
    AccountList out;
    out.reserve(qsizetype(list->size()));
    // Each record keeps the whole content alive, which the store holds anyway.
    for (const Json& record : *list)
        out.append(Account::fromShared(std::shared_ptr<const Json>(m_data, &record)));
    return out;
}

void AccountsStore::refuseToOverwriteUnread() const {
    if (readFailed() && QFileInfo::exists(m_path)) {
        if (m_readNeedsPassword)
            throw accounts_file::NeedsPassword(kNotOverwritten.arg(m_readError));
        throw VorlixError(kNotOverwritten.arg(m_readError));
    }
}

namespace {
// The name the copy of PATH is made under before it replaces PATH.bak.
QString pendingCopyOf(const QString& path) {
    return path + QLatin1String(accounts_file::kBackupSuffix) + QStringLiteral(".tmp");
}
// Keeps the file as it stands as PATH.bak (defined below, beside the write that uses it).
bool keepPreviousCopy(const QString& path);
} // namespace

void AccountsStore::rewrite() {
    refuseToOverwriteUnread();
    m_signature = write(*m_data);
    // A rewrite changes the protection (on, off, another password). The copy kept beside the file
    // must not stay under the old one: a plain copy beside a protected file would keep the
    // secrets in the clear. It becomes a copy of the file as written now, or goes.
    if (!keepPreviousCopy(m_path))
        QFile::remove(m_path + QLatin1String(accounts_file::kBackupSuffix));
}

void AccountsStore::put(const char* key, nlohmann::ordered_json array) {
    refuseToOverwriteUnread();
    Data next = withList(*m_data, key, std::move(array));
    m_signature = write(*next);
    m_data = std::move(next);
    m_readError.clear();
    m_readNeedsPassword = false;
}

AccountsStore::Data AccountsStore::withList(const nlohmann::ordered_json& base, const char* key,
                                            nlohmann::ordered_json array) {
    // The other members are kept as they are, in their order; `key` gets its new value.
    auto next = std::make_shared<Json>(Json::object());
    bool placed = false;
    for (auto it = base.begin(); it != base.end(); ++it) {
        if (it.key() == key) {
            (*next)[key] = Json::object();
            (*next)[key]["list"] = std::move(array);
            placed = true;
        } else {
            (*next)[it.key()] = it.value();
        }
    }
    if (!placed)
        (*next)[key]["list"] = std::move(array);
    return next;
}

AccountsStore::Save AccountsStore::prepareSave(const char* key, AccountList accounts) const {
    refuseToOverwriteUnread();
    return Save{m_path,      m_protection, m_data, std::string(key), std::move(accounts),
                m_signature, readFailed()};
}

AccountsStore::Written AccountsStore::writeSave(const Save& save) {
    Data data = withList(*save.base, save.key.c_str(), toJsonArray(save.accounts));
    const QByteArray signature =
        writeFile(save.path, save.protection, *data, save.signature, save.readFailed);
    return Written{std::move(data), signature};
}

AccountsStore::Data AccountsStore::finishSave(Written written) {
    Data previous = std::exchange(m_data, std::move(written.data));
    m_signature = std::move(written.signature);
    m_readError.clear();
    m_readNeedsPassword = false;
    return previous;
}

nlohmann::ordered_json AccountsStore::toJsonArray(const AccountList& accounts) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    array.get_ref<nlohmann::ordered_json::array_t&>().reserve(accounts.size());
    for (const Account& a : accounts)
        array.push_back(a.json());
    return array;
}

std::string AccountsStore::toText(const nlohmann::ordered_json& data) {
    // A string that is not UTF-8 (none is read, but a record can be built from anything) is
    // written with U+FFFD in its place rather than failing the save.
    return data.dump(2, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// `path` holds a copy of the bytes of `source` (read through a symbolic link), on disk: a new
// file, owner-only from its creation; false, and nothing at `path`, when it cannot be made.
bool copyInto(const QString& source, const QString& path) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    QFile out(path);
    // Never a file or a link found under that name.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, kOwnerOnly))
        return false;
    bool done = accounts_file::writeWhole(out, bytes.constData(), bytes.size());
#ifdef Q_OS_UNIX
    done = done && ::fsync(out.handle()) == 0;
#endif
    out.close();
    if (!done)
        out.remove();
    return done;
}

// Keeps the file as it stands as PATH.bak, so a file damaged later (by hand, a full disk, another
// program) always has a good copy beside it: its bytes copied to a new file under a temporary
// name, which then replaces the older copy in one step. A file of its own, never a second name of
// the file: whatever writes the file in place later (an editor, a sync tool) leaves the copy as it
// was. A symbolic link is read through, and its copy made beside the link. Best effort: a save is
// never refused for want of a copy.
bool keepPreviousCopy(const QString& path) {
    const QString backup = path + QLatin1String(accounts_file::kBackupSuffix);
    const QString pending = pendingCopyOf(path);
    bool made = copyInto(path, pending);
#ifdef Q_OS_UNIX
    if (made)
        made = std::rename(QFile::encodeName(pending).constData(),
                           QFile::encodeName(backup).constData()) == 0;
#else
    if (made)
        made = (!QFile::exists(backup) || QFile::remove(backup)) && QFile::rename(pending, backup);
#endif
    QFile::remove(pending);
    if (!made) {
        qCWarning(lcStore).noquote()
            << QStringLiteral("accounts store: the previous copy could not be kept as %1")
                   .arg(backup);
    }
    return made;
}
} // namespace

QByteArray AccountsStore::write(const nlohmann::ordered_json& data) const {
    return writeFile(m_path, m_protection, data, m_signature, readFailed());
}

QByteArray AccountsStore::writeFile(const QString& path, const Protection& protection,
                                    const nlohmann::ordered_json& data, const QByteArray& lastSeen,
                                    bool readFailed) {
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        throw VorlixError(QStringLiteral("Cannot create directory %1").arg(info.absolutePath()));
    // A pending copy left by a save that was cut short (a crash between the copy and the rename)
    // goes first, whether or not this save keeps a copy or gets that far.
    QFile::remove(pendingCopyOf(path));
    // A protected file's plain text never reaches the disk, not even QSaveFile's temporary file.
    std::string text;
    QByteArray sealed;
    if (protection)
        sealed = protection->write(data);
    else
        text = toText(data);
    const char* bytes = protection ? sealed.constData() : text.data();
    const qint64 size = protection ? qint64(sealed.size()) : qint64(text.size());
    const bool isNew = !info.exists();
    // Through a symbolic link QSaveFile writes the file it points to, and the link stays.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
    // Owner-only, also where the file had other rights before (QSaveFile would copy them).
    file.setPermissions(kOwnerOnly);
    if (!accounts_file::writeWhole(file, bytes, size))
        throw VorlixError(QStringLiteral("%1: %2").arg(accounts_file::writeFailure(file), path));
    // The signature of the new file is taken from the written file itself before it replaces the
    // old one (the rename keeps inode, size and time): a writer that comes right after us must
    // not be mistaken for our own write.
    QByteArray signature;
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::fstat(file.handle(), &st) == 0)
        signature = signatureOf(st);
#endif
    // Only a file this store read or wrote becomes the copy to go back to, never one it could not
    // read or one another writer put there meanwhile.
    const bool keepCopy =
        !isNew && !readFailed && !lastSeen.isEmpty() && fileSignature(path) == lastSeen;
    if (keepCopy)
        keepPreviousCopy(path);
    if (!file.commit())
        throw VorlixError(QStringLiteral("%1: %2").arg(accounts_file::writeFailure(file), path));
    return signature.isEmpty() ? fileSignature(path) : signature;
}

namespace accounts_file {
bool writeWhole(QFileDevice& file, const char* bytes, qint64 size) {
    // A write the disk cuts short is taken up where it stopped: what stopped it (a full disk) is
    // then what the file reports.
    while (size > 0) {
        const qint64 written = file.write(bytes, size);
        if (written <= 0)
            return false;
        bytes += written;
        size -= written;
    }
    return file.flush();
}

QString writeFailure(const QFileDevice& file) {
    // The file engine tells a full disk (ENOSPC) from other write failures by this error alone.
    if (file.error() == QFileDevice::ResourceError)
        return QStringLiteral("There is no space left on the device");
    return file.errorString();
}

bool isProtectedMember(std::string_view name) {
    return name == "format" || name == "kdf" || name == "cipher" || name == "ciphertext";
}

bool isProtected(const nlohmann::ordered_json& root) {
    if (!root.is_object())
        return false;
    for (auto it = root.begin(); it != root.end(); ++it)
        if (isProtectedMember(it.key()))
            return true;
    return false;
}

bool isProtected(const QByteArray& fileBytes) {
    // Only the top-level member names count: the reader checks the whole text without building
    // it (a plain file of ten thousand accounts is not copied into memory to answer this).
    TopLevelKeys keys;
    if (Json::sax_parse(fileBytes.constBegin(), fileBytes.constEnd(), &keys))
        return keys.isObject && keys.protectedMember;
    return hasProtectedMarker(
        std::string_view(fileBytes.constData(), std::size_t(fileBytes.size())));
}

bool fileIsProtected(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && isProtected(file.readAll());
}

bool mayBeProtected(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    // Searched where the system keeps the file, not in a copy (10,000 accounts: 3.3 -> 1.2 ms).
    if (const uchar* mapped = file.map(0, file.size()))
        return hasProtectedMarker(
            std::string_view(reinterpret_cast<const char*>(mapped), std::size_t(file.size())));
    const QByteArray bytes = file.readAll();
    return hasProtectedMarker(std::string_view(bytes.constData(), std::size_t(bytes.size())));
}

Account sampleAccount() {
    return makeAccount({{"name", "Test Account [Default]"},
                        {"secret", "VORLIXDEMOSECRETKEY23456"},
                        {"issuer", "Dud Ivozudov iv Ivedire"},
                        {"digits", account_rules::kDefaultDigits},
                        {"period", account_rules::kDefaultPeriod}});
}
} // namespace accounts_file
