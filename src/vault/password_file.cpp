// Reading the password file: permissions checked on the opened file, the read buffer wiped.
#include "vault/password_file.h"

#include "core/errors.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace vault {

SecureBuffer readPasswordFile(const QString& path) {
    if (QFileInfo(path).isDir())
        throw VorlixError(QStringLiteral("The password file %1 is not a file").arg(path));
    // Unbuffered: the password goes straight into locked memory, not into QFile's own buffer.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw VorlixError(
            QStringLiteral("Cannot read the password file %1: %2").arg(path, file.errorString()));
#ifdef Q_OS_UNIX
    // Checked on the open file, so the file read is the file checked.
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0 || S_ISDIR(st.st_mode))
        throw VorlixError(QStringLiteral("The password file %1 is not a file").arg(path));
    if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH))
        throw VorlixError(QStringLiteral("The password file %1 is readable or writable by other "
                                         "users; make it owner-only (chmod 600)")
                              .arg(path));
#endif

    // Reads up to the first line break (a pipe has no size, so it comes in pieces).
    SecureBuffer buffer(size_t(kMaxPasswordFileLine) + 2);
    size_t length = 0;
    const char* lineEnd = nullptr;
    while (!lineEnd && length < buffer.size()) {
        const qint64 n = file.read(buffer.data() + length, qint64(buffer.size() - length));
        if (n < 0)
            throw VorlixError(QStringLiteral("Cannot read the password file %1: %2")
                                  .arg(path, file.errorString()));
        if (n == 0)
            break;
        lineEnd = static_cast<const char*>(std::memchr(buffer.data() + length, '\n', size_t(n)));
        length += size_t(n);
    }
    size_t line = lineEnd ? size_t(lineEnd - buffer.data()) : length;
    if (lineEnd && line > 0 && buffer.data()[line - 1] == '\r')
        --line;
    if (line > size_t(kMaxPasswordFileLine))
        throw VorlixError(QStringLiteral("The password in %1 is longer than %2 bytes")
                              .arg(path)
                              .arg(kMaxPasswordFileLine));
    if (line == 0)
        throw VorlixError(QStringLiteral("The password file %1 is empty").arg(path));
    return SecureBuffer(buffer.data(), line);
}

} // namespace vault
