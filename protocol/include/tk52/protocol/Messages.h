// What the console tells the operator, as data: a kind and its arguments.
//
// The layers below the window report what happened (a reply that did not
// come, a refusal by the module, a port that would not open and why, a
// refused input, ...) as a Message; only the window and tk52ctl turn one into
// words, each in its own language, through the translation catalogues. No
// text is made here and none is parsed back.
//
// A kind's arguments are positional; the comment of each kind gives them in
// order (n: a whole number, s: a text such as a device path or a port name,
// b: bytes). A reason below a message (why an open or a write failed) is a
// message of its own, in `cause`.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tk52/protocol/Codec.h"

namespace tk52 {

enum class MessageKind {
    // ----- what became of a request (monitor lines)
    FrameSent,      // b: the frame as written ("发送: 01 03 ...")
    FrameReceived,  // b: the bytes taken ("接收: ...")
    NoAnswer,       // the reply time ran out with nothing received
    Exception,      // n: the module's exception code (01..06 named, others by number)
    Mismatch,       // a valid frame that does not answer the request
    OtherStation,   // n: the station a valid frame came from, not the one asked
    BadCrc,         // bytes that are not a valid frame
    StrayDropped,   // bytes that came before the request, dropped
    SendFailed,     // the request did not go out whole; cause: why
    ResetOk,        // the module confirmed the reset of its line settings

    // ----- refusals of a click (nothing is sent)
    PortNotOpen,    // a command on a closed port
    SelectFirst,    // a write from a list with nothing selected
    InvalidValue,   // n: the field (Fields.h), s: lowest, s: highest it takes; the field's
                    // text is no number. Without arguments: the bare refusal.
    InvalidStation, // the station field is no whole number in the station range

    // ----- the settings
    SettingsNotSaved,  // the settings store did not keep the chosen port and rate

    // ----- the port
    NoPort,         // no serial port on the machine
    OpenFailed,     // s: port name ("COM3"), s: device path ("" when the same); cause: why
    // reasons, the cause of OpenFailed or SendFailed
    DeviceMissing,        // the device does not exist
    PortInUse,            // another program holds the port
    AccessDenied,         // s: the group that owns the device ("" when unknown)
    OpenError,            // n: the system's error code
    NotASerialPort,       // n: what the device is instead, a NotSerial
    RateRefusedByPort,    // n: the rate the port does not support
    LineSettingsRefused,  // n: the system's error code
    RateUnsupported,      // n: a rate outside the console's rate list
    WriteTimeout,         // n: bytes written, n: bytes of the frame
    PortGone,             // the port was unplugged or closed
    WriteRefused,         // the system refused the write
    WriteError,           // n: the system's error code
    ServerUnresolved,        // a network serial server's host name does not resolve
    ServerRefused,           // the server refused the connection
    ServerSilent,            // the server did not answer within the connection time
    ServerRefusedSettings,   // the server refused the chosen line settings
    ServerSilentOnSettings,  // the server did not confirm the line settings in time
    ServerDropped,           // the connection to the server broke

    // ----- the device search (monitor lines)
    SearchAttempt,  // n: port number, n: rate
    SearchResult,   // n: port number, n: rate, n: 1 answered / 0 timed out
    SearchHeard,    // b: the bytes received
    SearchDone,     // the search has ended
};

// What a device that is no serial port is instead (NotASerialPort).
enum class NotSerial : std::int32_t {
    Directory = 1,
    File,
    Pipe,
    Socket,
    OtherDevice,  // a device that refuses a terminal's settings (/dev/null)
};

// One argument of a message.
using MessageArg = std::variant<std::int64_t, std::string, ByteArray>;

struct Message {
    MessageKind kind{};
    std::vector<MessageArg> args;
    // The reason below this message: empty, or one message.
    std::vector<Message> cause;

    // A message of `kind` with the arguments in order; numbers of any
    // integer type, texts, bytes.
    template <typename... Args>
    static Message Of(MessageKind kind, Args&&... a) {
        Message m;
        m.kind = kind;
        (m.args.push_back(Arg(std::forward<Args>(a))), ...);
        return m;
    }
    // The same message with `reason` as its cause.
    Message Because(Message reason) && {
        cause.clear();
        cause.push_back(std::move(reason));
        return std::move(*this);
    }

    // Argument `i` as its type; 0, "" or no bytes when it is missing or of
    // another type.
    std::int64_t Number(std::size_t i) const;
    const std::string& Text(std::size_t i) const;
    const ByteArray& Bytes(std::size_t i) const;
    // The cause, or nullptr.
    const Message* Cause() const { return cause.empty() ? nullptr : &cause.front(); }

    bool operator==(const Message& other) const;

  private:
    template <typename T>
    static MessageArg Arg(T&& v) {
        using U = std::decay_t<T>;
        if constexpr (std::is_integral_v<U>)
            return MessageArg(static_cast<std::int64_t>(v));
        else if constexpr (std::is_same_v<U, ByteArray>)
            return MessageArg(std::forward<T>(v));
        else
            return MessageArg(std::string(std::forward<T>(v)));
    }
};

// Where the core's messages go: the window renders them, tk52ctl prints
// them, tests record them.
class MessageSink {
  public:
    virtual ~MessageSink() = default;
    // A line of the traffic monitor.
    virtual void Monitor(const Message& message) = 0;
    // A message box with one OK button; returns once the operator has
    // dismissed it.
    virtual void Show(const Message& message) = 0;
};

}  // namespace tk52
