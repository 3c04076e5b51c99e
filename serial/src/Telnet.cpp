/*
 * Speaks the client side of Telnet with the COM port option, turning a raw byte stream into data
 * bytes and protocol replies. Start gives the opening offers, and Escape and ComPort build what is
 * sent afterwards. Receive runs each incoming byte through a state machine, which hands option
 * verbs to onOption and finished subnegotiations to onSubnegotiation. saidWill_ and saidDo_
 * remember what this side has announced, so that an answer to an offer does not set off another
 * reply. The codec does no input or output: the caller must send the bytes returned or added to
 * reply.
 */
#include "tk52/serial/Telnet.h"

namespace tk52 {

namespace {

// Options this side agrees to perform when asked with DO. What the peer may perform is decided
// separately in onOption, where the COM port option is not accepted.
bool wanted(std::uint8_t option) {
    return option == telnet::kBinary || option == telnet::kSuppressGoAhead ||
           option == telnet::kComPort;
}

void negotiate(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
    out.insert(out.end(), {telnet::kIac, verb, option});
}

}  // namespace

std::vector<std::uint8_t> TelnetCodec::Start() {
    std::vector<std::uint8_t> out;
    // Recorded along with the offers, so the DO or WILL that comes back as agreement finds its
    // flag set and gets no reply.
    saidWill_[telnet::kComPort] = saidWill_[telnet::kBinary] =
        saidWill_[telnet::kSuppressGoAhead] = true;
    saidDo_[telnet::kBinary] = saidDo_[telnet::kSuppressGoAhead] = true;
    negotiate(out, telnet::kWill, telnet::kComPort);
    negotiate(out, telnet::kWill, telnet::kBinary);
    negotiate(out, telnet::kDo, telnet::kBinary);
    negotiate(out, telnet::kWill, telnet::kSuppressGoAhead);
    negotiate(out, telnet::kDo, telnet::kSuppressGoAhead);
    return out;
}

// Doubles each 255 so that the peer does not take it for a command: 1, 255, 2 becomes 1, 255, 255,
// 2.
std::vector<std::uint8_t> TelnetCodec::Escape(const std::uint8_t* data, std::size_t n) {
    std::vector<std::uint8_t> out;
    out.reserve(n + 8);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(data[i]);
        if (data[i] == telnet::kIac) out.push_back(data[i]);
    }
    return out;
}

std::vector<std::uint8_t> TelnetCodec::ComPort(std::uint8_t command,
                                               const std::vector<std::uint8_t>& value) {
    std::vector<std::uint8_t> out = {telnet::kIac, telnet::kSb, telnet::kComPort, command};
    // Only the value is escaped; the framing must keep its single IAC bytes. A value of one byte
    // 255 goes out as two, between the command and IAC SE.
    const auto escaped = Escape(value.data(), value.size());
    out.insert(out.end(), escaped.begin(), escaped.end());
    out.insert(out.end(), {telnet::kIac, telnet::kSe});
    return out;
}

// Replies to an accepted option only when the flag changes, which keeps two ends from confirming
// each other for ever. A DO for an option not wanted gets WONT each time.
void TelnetCodec::onOption(std::uint8_t verb, std::uint8_t option,
                           std::vector<std::uint8_t>& reply) {
    switch (verb) {
        case telnet::kDo:
            if (!wanted(option)) {
                negotiate(reply, telnet::kWont, option);
            } else if (!saidWill_[option]) {
                saidWill_[option] = true;
                negotiate(reply, telnet::kWill, option);
            }
            break;
        case telnet::kDont:
            // Noted even if the option was not on. A later DO does not take it back.
            if (option == telnet::kComPort) comPortRefused_ = true;
            if (saidWill_[option]) {
                saidWill_[option] = false;
                negotiate(reply, telnet::kWont, option);
            }
            break;
        case telnet::kWill:
            if (option != telnet::kBinary && option != telnet::kSuppressGoAhead) {
                negotiate(reply, telnet::kDont, option);
            } else if (!saidDo_[option]) {
                saidDo_[option] = true;
                negotiate(reply, telnet::kDo, option);
            }
            break;
        case telnet::kWont:
            if (saidDo_[option]) {
                saidDo_[option] = false;
                negotiate(reply, telnet::kDont, option);
            }
            break;
        default:
            break;
    }
}

void TelnetCodec::onSubnegotiation() {
    // Needs the option byte and a code above kServerReply; anything else is dropped. The value may
    // be empty, and a newer answer with the same code replaces the older one.
    if (sub_.size() >= 2 && sub_[0] == telnet::kComPort && sub_[1] > telnet::kServerReply)
        answers_[sub_[1]] = std::vector<std::uint8_t>(sub_.begin() + 2, sub_.end());
    sub_.clear();
}

// The state lives in members, so a sequence cut between two calls is picked up where it stopped.
// Output is appended to data and reply, and neither is cleared here.
void TelnetCodec::Receive(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& data,
                          std::vector<std::uint8_t>& reply) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t b = in[i];
        switch (in_) {
            case In::Data:
                if (b == telnet::kIac)
                    in_ = In::Iac;
                else
                    data.push_back(b);
                break;
            case In::Iac:
                if (b == telnet::kIac) {
                    data.push_back(b);  // IAC IAC: a data byte 255
                    in_ = In::Data;
                } else if (b >= telnet::kWill) {
                    verb_ = b;
                    in_ = In::Option;
                } else if (b == telnet::kSb) {
                    sub_.clear();
                    in_ = In::Sub;
                } else {
                    in_ = In::Data;  // NOP, GA and the like
                }
                break;
            case In::Option:
                onOption(verb_, b, reply);
                in_ = In::Data;
                break;
            case In::Sub:
                // Bytes past kMaxSub are dropped but the state still follows them, so an overlong
                // subnegotiation ends properly at its IAC SE and none of it leaks into data.
                if (b == telnet::kIac)
                    in_ = In::SubIac;
                else if (sub_.size() < kMaxSub)
                    sub_.push_back(b);
                break;
            case In::SubIac:
                if (b == telnet::kSe) {
                    onSubnegotiation();
                    in_ = In::Data;
                } else {
                    if (sub_.size() < kMaxSub) sub_.push_back(b);  // IAC IAC: one 255
                    in_ = In::Sub;
                }
                break;
        }
    }
}

}  // namespace tk52
