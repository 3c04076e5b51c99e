// What the console's transactions need of the port: the port object (serial/)
// implements it, so the transactions never see the serial library.
#pragma once

#include <string>

#include "tk52/protocol/Codec.h"

namespace tk52 {

class FramePort {
  public:
    virtual ~FramePort() = default;
    virtual bool PortOpen() const = 0;
    virtual void SendData(const ByteArray& arrData) = 0;
    // Why the last SendData did not write every byte, in words for the
    // operator; empty when it did.
    virtual std::string SendFailure() const { return {}; }
    virtual ByteArray GetData() = 0;
};

}  // namespace tk52
