// Accounts store: atomic whole-file writes through QSaveFile, mode 0600.
#include "core/accounts_store.h"

#include "core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <charconv>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// What this process last read from or wrote to an accounts file, and how the file looked then.
struct Snapshot {
    QString path;
    QByteArray signature;
    std::shared_ptr<const nlohmann::ordered_json> data;
};
Snapshot& lastSnapshot() {
    static Snapshot s;
    return s;
}

// Identity of the file's current content as the file system tells it (device, inode, size,
// modification time in nanoseconds); empty where that cannot be told.
QByteArray fileSignature(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return QByteArray::number(qulonglong(st.st_dev)) + ':' +
           QByteArray::number(qulonglong(st.st_ino)) + ':' +
           QByteArray::number(qlonglong(st.st_size)) + ':' +
           QByteArray::number(qlonglong(st.st_mtim.tv_sec)) + '.' +
           QByteArray::number(qlonglong(st.st_mtim.tv_nsec));
#else
    Q_UNUSED(path);
    return {};
#endif
}

void remember(const QString& path, std::shared_ptr<const nlohmann::ordered_json> data) {
    const QByteArray signature = fileSignature(path);
    lastSnapshot() = signature.isEmpty() ? Snapshot{} : Snapshot{path, signature, std::move(data)};
}
} // namespace

AccountsStore::AccountsStore(const QString& path) : m_path(path) {
    QFile file(path);
    if (!file.exists()) {
        m_data = std::make_shared<const nlohmann::ordered_json>(nlohmann::ordered_json::object());
        return;
    }
    const Snapshot& last = lastSnapshot();
    if (last.data && last.path == path) {
        const QByteArray signature = fileSignature(path);
        if (!signature.isEmpty() && signature == last.signature) {
            m_data = last.data;
            return;
        }
    }
    if (!file.open(QIODevice::ReadOnly))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), path));
    m_data = std::make_shared<const nlohmann::ordered_json>(parse(file.readAll(), path));
    remember(path, m_data);
}

nlohmann::ordered_json AccountsStore::parse(const QByteArray& bytes, const QString& path) {
    nlohmann::ordered_json data;
    try {
        data = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception& e) {
        throw VorlixError(
            QStringLiteral("Invalid JSON in %1: %2").arg(path, QString::fromUtf8(e.what())));
    }
    if (!data.is_object())
        throw VorlixError(
            QStringLiteral("Invalid JSON in %1: the top level is not an object").arg(path));
    return data;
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

void AccountsStore::put(const char* key, nlohmann::ordered_json array) {
    // The other members are kept as they are, in their order; `key` gets its new value.
    auto next = std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json::object());
    bool placed = false;
    for (auto it = m_data->begin(); it != m_data->end(); ++it) {
        if (it.key() == key) {
            (*next)[key] = nlohmann::ordered_json::object();
            (*next)[key]["list"] = std::move(array);
            placed = true;
        } else {
            (*next)[it.key()] = it.value();
        }
    }
    if (!placed)
        (*next)[key]["list"] = std::move(array);
    write(*next);
    m_data = std::move(next);
    remember(m_path, m_data);
}

nlohmann::ordered_json AccountsStore::toJsonArray(const AccountList& accounts) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    array.get_ref<nlohmann::ordered_json::array_t&>().reserve(accounts.size());
    for (const Account& a : accounts)
        array.push_back(a.json());
    return array;
}

namespace {
// The file's text: two-blank indent, pure-ASCII escapes, byte for byte what
// dump(2, ' ', true) writes, but plain ASCII runs are copied whole instead of being decoded
// character by character (ten times faster on a large list).
void appendString(std::string& out, const std::string& s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
            out += nlohmann::ordered_json(s).dump(-1, ' ', true,
                                                  nlohmann::ordered_json::error_handler_t::replace);
            return;
        }
    }
    out += '"';
    out += s;
    out += '"';
}

void appendPretty(std::string& out, const nlohmann::ordered_json& value, int depth) {
    const auto indent = [&](int d) { out.append(size_t(d) * 2, ' '); };
    if (value.is_object()) {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ",\n";
            first = false;
            indent(depth + 1);
            appendString(out, it.key());
            out += ": ";
            appendPretty(out, it.value(), depth + 1);
        }
        out += '\n';
        indent(depth);
        out += '}';
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        bool first = true;
        for (const auto& element : value) {
            if (!first)
                out += ",\n";
            first = false;
            indent(depth + 1);
            appendPretty(out, element, depth + 1);
        }
        out += '\n';
        indent(depth);
        out += ']';
    } else if (value.is_string()) {
        appendString(out, value.get_ref<const std::string&>());
    } else if (value.is_number_integer()) {
        char buffer[24];
        const auto result =
            value.is_number_unsigned()
                ? std::to_chars(buffer, buffer + sizeof buffer, value.get<std::uint64_t>())
                : std::to_chars(buffer, buffer + sizeof buffer, value.get<std::int64_t>());
        out.append(buffer, result.ptr);
    } else {
        out += value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    }
}
} // namespace

std::string AccountsStore::toText(const nlohmann::ordered_json& data) {
    // Sized from the last text written, so a large list is not copied over and over as it grows.
    static thread_local size_t lastSize = 4096;
    std::string out;
    out.reserve(lastSize + lastSize / 8);
    appendPretty(out, data, 0);
    lastSize = std::max<size_t>(4096, out.size());
    return out;
}

void AccountsStore::write(const nlohmann::ordered_json& data) const {
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        throw VorlixError(QStringLiteral("Cannot create directory %1").arg(info.absolutePath()));
    const std::string text = toText(data);
    const bool isNew = !info.exists();
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), m_path));
    // A new file is owner-only; an existing one keeps its rights (QSaveFile copies them).
    if (isNew)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), m_path));
    if (!file.commit())
        throw VorlixError(QStringLiteral("%1: %2").arg(file.errorString(), m_path));
}

namespace accounts_file {
Account sampleAccount() {
    return makeAccount({{"name", "Test Account [Default]"},
                        {"secret", "VORLIXDEMOSECRETKEY23456"},
                        {"issuer", "Dud Ivozudov iv Ivedire"},
                        {"digits", 6},
                        {"period", 30}});
}
} // namespace accounts_file
