// The password given in a file (--password-file): its first line, from an owner-only file.
#pragma once

#include "vault/secure_buffer.h"

#include <QString>

namespace vault {

// The password in the file at `path`: the bytes of its first line, without the line break (LF
// or CRLF) that ends it. Throws VorlixError (the message names the file, never its content) when
// the file cannot be read, is readable or writable by group or others, is not a file, or its
// first line is empty or longer than kMaxPasswordFileLine.
SecureBuffer readPasswordFile(const QString& path);

inline constexpr qint64 kMaxPasswordFileLine = 64 * 1024;

} // namespace vault
