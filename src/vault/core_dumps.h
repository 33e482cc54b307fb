// Keeping secrets out of core dumps for as long as the process runs.
#pragma once

namespace vault {

// Sets the core-file size limit to zero (soft and hard, so it cannot be raised again) and, on
// Linux, marks the process not dumpable (no core, no ptrace attach by other processes of the
// user). A no-op returning true where neither exists. Returns whether every step succeeded.
bool disableCoreDumps();

} // namespace vault
