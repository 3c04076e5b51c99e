// Whether bytes make a frame at all.
//
// Pure functions: no port, no window.
#pragma once

#include "tk52/protocol/Codec.h"

namespace tk52 {

// True when the whole of `frame` passes the CRC test (three bytes at least).
bool IsValidFrame(const ByteArray& frame);

}  // namespace tk52
