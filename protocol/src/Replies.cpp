#include "tk52/protocol/Replies.h"

#include <limits>

namespace tk52 {

bool IsValidFrame(const ByteArray& r) {
    // The CRC test counts in 16 bits; a longer run of bytes is no frame of the module.
    if (r.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return false;
    return CheckCRC(r, static_cast<std::int16_t>(r.size()));
}

}  // namespace tk52
