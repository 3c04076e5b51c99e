// A serial library without any port, for window tests that need none.
#pragma once

#include "tk52/serial/SerialLibrary.h"

namespace tk52::test {

// Every override ignores its arguments and returns a constant, so no state is kept and results
// never depend on call order.
class TestSerial : public SerialLibrary {
  public:
    std::int32_t sio_open(std::int32_t) override { return -1; }
    // Returns 0 even though sio_open here only ever returns -1.
    std::int32_t sio_close(std::int32_t) override { return 0; }
    std::int32_t sio_ioctl(std::int32_t, std::int32_t, std::int32_t) override { return -1; }
    std::int32_t sio_flowctrl(std::int32_t, std::int32_t) override { return -1; }
    std::int32_t sio_DTR(std::int32_t, std::int32_t) override { return -1; }
    std::int32_t sio_RTS(std::int32_t, std::int32_t) override { return -1; }
    std::int32_t sio_getbaud(std::int32_t) override { return 0; }
    // The output pointer is never written: after the 0, the caller's variable still holds its
    // earlier value.
    std::int32_t sio_GetWriteTimeouts(std::int32_t, std::int32_t*) override { return 0; }
    std::int32_t sio_SetWriteTimeouts(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_write(std::int32_t, const std::uint8_t*, std::int32_t) override { return -1; }
    // Leaves the buffer untouched, whatever length is asked for.
    std::int32_t sio_read(std::int32_t, std::uint8_t*, std::int32_t) override { return 0; }
};

}  // namespace tk52::test
