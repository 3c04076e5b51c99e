// What the console's transactions need of the port: the port object (serial/)
// implements it, so the transactions never see the serial library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tk52/protocol/Codec.h"
#include "tk52/protocol/Messages.h"

namespace tk52 {

class FramePort {
  public:
    virtual ~FramePort() = default;
    virtual bool PortOpen() const = 0;
    virtual void SendData(const ByteArray& arrData) = 0;
    // Why the last SendData did not write every byte; none when it did.
    virtual std::optional<Message> SendFailure() const { return std::nullopt; }
    // The line's rate in bit/s; 0 when unknown.
    virtual std::int32_t Rate() const { return 0; }
    // The longest time from a frame's last byte to the report that the frame
    // is complete.
    virtual int FrameEndMs() const { return 0; }
    virtual ByteArray GetData() = 0;
    // Takes everything received and not yet taken, complete as a frame or
    // not, including what the system already holds for the port, so that
    // none of it joins the frame of a reply still to come.
    virtual ByteArray TakeUnread() { return {}; }
};

}  // namespace tk52
