// The codecs table for the fuzz targets: the module's code is linked in, so nothing is opened.
#include "codecs/codecs.h"

namespace codecs {

const VorlixCodecs& table() {
    return *vorlix_codecs();
}

} // namespace codecs
