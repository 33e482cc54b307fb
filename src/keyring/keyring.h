// The derived key of a protected accounts file kept in the desktop keyring, one item per
// accounts file path. Never the password: the key opens only the file it was derived for, and
// only until the password changes.
#pragma once

#include "vault/envelope.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace keyring {

// The settings key (in vorlix.conf) of the person's choice to keep the key in the keyring. Both
// the window and the command line look into the keyring only when it is true: a keyring nobody
// asked for is never woken (a locked one would ask for its own password).
inline constexpr const char* kRememberSetting = "keyring/remember";
bool isRemembered(const QString& settingsFile);
void setRemembered(const QString& settingsFile, bool on);

// The jobs run on the keyring's own schedule; `done` is called once, in the thread of
// `context`, unless `context` is gone by then. A keyring that is missing, locked or refuses is
// no error the person sees: fetch gives nothing, store and forget give false.
void fetch(const QString& accountsPath, QObject* context,
           std::function<void(std::optional<vault::Key>)> done);
void store(const QString& accountsPath, const vault::Key& key, QObject* context,
           std::function<void(bool stored)> done);
void forget(const QString& accountsPath, QObject* context, std::function<void(bool gone)> done);

// The same, waited for in a local event loop (the command line has no other).
std::optional<vault::Key> fetchNow(const QString& accountsPath);
bool storeNow(const QString& accountsPath, const vault::Key& key);
bool forgetNow(const QString& accountsPath);

} // namespace keyring
