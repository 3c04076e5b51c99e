// Several simulated modules on one bus, in virtual time, for the gateway's
// tests and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "tk52/serial/SerialLibrary.h"
#include "tk52/sim/SimLine.h"

namespace tk52::test {

// Each module sits on its own port of the simulated line, and this library
// joins them into port 1. What is written reaches all of them; what any of
// them sends comes back.
class SimBus final : public SerialLibrary {
  public:
    SimBus(sim::SimLine& line, std::vector<std::int32_t> ports) : line_(line), ports_(std::move(ports)) {
        line_.SetReadyReadHandler([this](std::int32_t) { NotifyReadyRead(1); });
    }
    std::int32_t sio_open(std::int32_t) override {
        const std::int32_t rc = each([&](std::int32_t p) { return line_.sio_open(p); });
        if (rc != 0) each([&](std::int32_t p) { return line_.sio_close(p); });
        return rc;
    }
    std::int32_t sio_close(std::int32_t) override { return each([&](std::int32_t p) { return line_.sio_close(p); }); }
    std::int32_t sio_ioctl(std::int32_t, std::int32_t code, std::int32_t mode) override {
        return each([&](std::int32_t p) { return line_.sio_ioctl(p, code, mode); });
    }
    std::int32_t sio_flowctrl(std::int32_t, std::int32_t mode) override {
        return each([&](std::int32_t p) { return line_.sio_flowctrl(p, mode); });
    }
    std::int32_t sio_DTR(std::int32_t, std::int32_t s) override { return each([&](std::int32_t p) { return line_.sio_DTR(p, s); }); }
    std::int32_t sio_RTS(std::int32_t, std::int32_t s) override { return each([&](std::int32_t p) { return line_.sio_RTS(p, s); }); }
    std::int32_t sio_getbaud(std::int32_t) override { return line_.sio_getbaud(ports_.front()); }
    std::int32_t sio_GetWriteTimeouts(std::int32_t, std::int32_t* ms) override {
        return line_.sio_GetWriteTimeouts(ports_.front(), ms);
    }
    std::int32_t sio_SetWriteTimeouts(std::int32_t, std::int32_t ms) override {
        return each([&](std::int32_t p) { return line_.sio_SetWriteTimeouts(p, ms); });
    }
    std::int32_t sio_write(std::int32_t, const std::uint8_t* buf, std::int32_t len) override {
        std::int32_t first = 0;
        for (std::size_t i = 0; i < ports_.size(); ++i) {
            const std::int32_t n = line_.sio_write(ports_[i], buf, len);
            if (i == 0) first = n;
        }
        return first;
    }
    std::int32_t sio_read(std::int32_t, std::uint8_t* buf, std::int32_t len) override {
        std::int32_t got = 0;
        for (const std::int32_t p : ports_) {
            const std::int32_t n = line_.sio_read(p, buf + got, len - got);
            if (n > 0) got += n;
        }
        return got;
    }

  private:
    template <class F>
    std::int32_t each(F f) {
        std::int32_t rc = 0;
        for (const std::int32_t p : ports_) {
            const std::int32_t r = f(p);
            if (rc == 0) rc = r;
        }
        return rc;
    }
    sim::SimLine& line_;
    std::vector<std::int32_t> ports_;
};

}  // namespace tk52::test
