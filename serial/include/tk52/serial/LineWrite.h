// Writing one frame to an open port of the serial library, with a write
// time-out fitted to the rate: room for 256 characters of two character
// times each (512 ms at 1200 bit/s and above, 1707 ms at 300). The port's
// own write time-out is restored afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "tk52/protocol/Codec.h"
#include "tk52/protocol/Messages.h"
#include "tk52/serial/SerialLibrary.h"

namespace tk52 {

// The number of bytes that went out (fewer than bytes.size(): the time-out
// ran out), or a sio::kErr code when none could be written. `rate` is the
// port's rate in bit/s (the library's own is asked when it reports one).
std::int32_t WriteFrame(SerialLibrary& lib, std::int32_t port, const ByteArray& bytes,
                        std::int32_t rate);

// Why a write did not send all `len` bytes (`result` as WriteFrame gave it):
// a time-out with the bytes written, the system's refusal, ...
Message WriteFailure(std::int32_t result, std::int32_t len);

}  // namespace tk52
