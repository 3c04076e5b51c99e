// The line to the module as tk52ctl sees it: one request out, one answer
// back. The bytes of a request come from the console's request builder
// (station first, no CRC); the answer is the module's whole reply, CRC
// included, which the console's decoder reads.
#pragma once

#include <cstdint>
#include <string>

#include "tk52/protocol/Codec.h"

namespace tk52::ctl {

struct Answer {
    enum class Kind {
        Reply,      // `frame` holds the reply
        Exception,  // the module refused: `exception` holds its code
        NoAnswer,   // nothing came after the retries
        Mismatch,   // a whole frame that does not answer the request (`frame` holds it)
        Garbled,    // only garbled replies came: two modules at one address?
        Sent,       // a request to station 0: out on the line, no answer awaited
        PortError,  // the port failed or went away: `error` says how
    };
    Kind kind = Kind::NoAnswer;
    ByteArray frame;
    std::uint8_t exception = 0;
    std::string error;
};

class Bus {
  public:
    virtual ~Bus() = default;
    // `request`: station, function, data; the bus adds the CRC.
    virtual Answer Ask(const ByteArray& request) = 0;
};

// The name of a Modbus exception code as the module uses them.
std::string ExceptionName(std::uint8_t code);

}  // namespace tk52::ctl
