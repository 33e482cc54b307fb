// The readers module (QR codes, transfer payloads), opened from the program's own folder on the
// first call and kept open for the rest of the run.
#pragma once

#include "codecs/codecs_abi.h"

namespace codecs {

// The module's table. Throws VorlixError, with the reason, when the module cannot be opened or is
// of another version (then every later call throws the same). Thread-safe.
const VorlixCodecs& table();

} // namespace codecs
