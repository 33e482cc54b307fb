// Where a sub-command gets a password that no --password-file gives: a person at the terminal.
#pragma once

#include "vault/envelope.h"
#include "vault/secure_buffer.h"

#include <QString>
#include <functional>

namespace cli {

struct PasswordSource {
    // Whether a person can be asked at all.
    std::function<bool()> interactive;
    // Asks with `prompt` and reads one line without showing it; throws VorlixError when nothing
    // could be read.
    std::function<vault::SecureBuffer(const QString& prompt)> ask;
    // The key derivation parameters for a new password.
    std::function<vault::KdfParams()> newKdfParams;

    // The terminal on standard input (echo off while typing), and the default limits.
    static PasswordSource terminal();
};

} // namespace cli
