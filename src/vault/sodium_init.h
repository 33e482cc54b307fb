// The cipher library's one-time start, shared by every file of the vault (private to it).
#pragma once

namespace vault::detail {
// Initialises the library once per process; throws VorlixError when it cannot.
void ensureSodium();
} // namespace vault::detail
