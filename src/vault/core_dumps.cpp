// Core dumps off: resource limit and, on Linux, the dumpable flag.
#include "vault/core_dumps.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace vault {

bool disableCoreDumps() {
    bool ok = true;
#ifdef Q_OS_UNIX
    const struct rlimit none { 0, 0 };
    ok = ::setrlimit(RLIMIT_CORE, &none) == 0;
#endif
#ifdef Q_OS_LINUX
    ok = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && ok;
#endif
    return ok;
}

} // namespace vault
