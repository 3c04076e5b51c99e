// The Telnet side of a port on an RFC 2217 serial device server: the
// options the console asks for at the start (binary both ways, no go-ahead,
// COM Port Control), the data bytes with IAC doubled, the COM Port commands,
// and the server's bytes taken apart into data, answers to its negotiation
// and its replies to the COM Port commands. No I/O: the caller sends what it
// is given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace tk52 {

namespace telnet {
constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kWont = 252;
constexpr std::uint8_t kDo = 253;
constexpr std::uint8_t kDont = 254;
constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kBinary = 0;
constexpr std::uint8_t kSuppressGoAhead = 3;
constexpr std::uint8_t kComPort = 44;
// COM Port commands of the client; the server answers each with the command + 100.
constexpr std::uint8_t kSetBaudrate = 1;
constexpr std::uint8_t kSetDatasize = 2;
constexpr std::uint8_t kSetParity = 3;
constexpr std::uint8_t kSetStopsize = 4;
constexpr std::uint8_t kSetControl = 5;
constexpr std::uint8_t kServerReply = 100;
}  // namespace telnet

class TelnetCodec {
  public:
    // A subnegotiation's value is kept up to this many bytes; the rest is dropped.
    static constexpr std::size_t kMaxSub = 64;

    // What the console sends first: WILL COM-PORT-OPTION, WILL and DO BINARY,
    // WILL and DO SUPPRESS-GO-AHEAD.
    std::vector<std::uint8_t> Start();
    // `data` as Telnet carries it: every 255 doubled.
    static std::vector<std::uint8_t> Escape(const std::uint8_t* data, std::size_t n);
    // IAC SB COM-PORT-OPTION `command` `value` IAC SE, 255 in the value doubled.
    static std::vector<std::uint8_t> ComPort(std::uint8_t command,
                                             const std::vector<std::uint8_t>& value);

    // Takes the server's bytes (a command may be split across calls): data
    // bytes are appended to `data`, the answers owed to its negotiation to
    // `reply`.
    void Receive(const std::uint8_t* in, std::size_t n, std::vector<std::uint8_t>& data,
                 std::vector<std::uint8_t>& reply);

    // The server said DONT COM-PORT-OPTION: it sets no line.
    bool ComPortRefused() const { return comPortRefused_; }
    // The server's latest reply to each COM Port command (101 ... 105): the value.
    const std::map<std::uint8_t, std::vector<std::uint8_t>>& Answers() const { return answers_; }
    void ClearAnswers() { answers_.clear(); }

  private:
    enum class In { Data, Iac, Option, Sub, SubIac };
    void onOption(std::uint8_t verb, std::uint8_t option, std::vector<std::uint8_t>& reply);
    void onSubnegotiation();

    In in_ = In::Data;
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sub_;
    std::array<bool, 256> saidWill_{};
    std::array<bool, 256> saidDo_{};
    bool comPortRefused_ = false;
    std::map<std::uint8_t, std::vector<std::uint8_t>> answers_;
};

}  // namespace tk52
