// Command transactions: each operator command to the module, and its reply
// back into the display fields.
//
// One transaction at a time. A transaction starts when a request is written
// to the port and ends when its reply has been taken (decoded, or said to be
// an exception, a mismatch or spoiled), when its reply time runs out with
// nothing received ("无应答 (超时)"), or at once when the write fails. A
// command given meanwhile waits and is sent as soon as the transaction ends;
// a further one replaces the waiting one. Refusals, local changes and a
// closed port ("串口未打开!") are handled at the click as ever. A reply is
// decoded by the code pending when the reply timer ticks, which is the code
// of the request it answers: the next request goes out only after that.
//
// The reply time: what the request and a complete answer need on the line
// at the port's rate, the port object's end of frame and the reply timer,
// with margin (ReplyTimeMs). It runs until the first OnComm of the reply.
//
// A request is built from the button's row of the command table, and a reply
// is decoded by the row of the code pending when the reply timer ticks.
//
// Wiring, done by the owner (the console core): the port object's OnComm to
// oComm_OnComm(), and the reply timer's Tick to Timer1_Timer(). The owner
// connects them before a device search connects its own handlers, so the
// owner's handlers run first. The timer is the owner's; Transactions only
// stops and starts it and never sets its interval.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tk52/loop/EventLoop.h"
#include "tk52/loop/Signal.h"
#include "tk52/loop/Translate.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/protocol/FramePort.h"
#include "tk52/protocol/Messages.h"
#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Replies.h"
#include "tk52/protocol/Requests.h"

namespace tk52 {

// What a temperature field shows for the module's error value.
inline constexpr std::string_view kTextTempError = QT_TRANSLATE_NOOP("CoreText", "错误");

// The signed 16-bit value a * 256 + B (a is the high byte), in single precision.
void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B);

// Value forms of the reply decoder, from a register's high and low byte.
// Temperature: tenths of a degree, "错误" for -2048. Offset: the same without
// the error rule. Unsigned: the 16-bit value in decimal.
std::string TemperatureText(std::uint8_t hi, std::uint8_t lo);
std::string OffsetText(std::uint8_t hi, std::uint8_t lo);
std::string UnsignedText(std::uint8_t hi, std::uint8_t lo);

// How a transaction ended.
struct TransactionResult {
    enum class Kind {
        Answered,    // a proper answer, decoded
        Exception,   // the module refused the request (exceptionCode)
        Mismatch,    // a valid frame that does not answer the request
        BadCrc,      // a spoiled frame
        NoReply,     // the reply time ran out with nothing received
        SendFailed,  // the request did not go out whole
        Abandoned,   // Abandon(): the port was closed or a search began
    };
    Kind kind = Kind::Answered;
    std::int32_t pendingCmd = 0;     // the code of the request it carried
    std::uint8_t exceptionCode = 0;  // of an exception answer
};

class Transactions {
  public:
    // What the transactions say goes to `sink` (none: nothing is said).
    Transactions(EventLoop& loop, FramePort& port, Timer& timer1, DisplayFields& fields,
                 MessageSink* sink);
    Transactions(const Transactions&) = delete;
    Transactions& operator=(const Transactions&) = delete;

    // The code of the command whose reply is awaited; CMD_WRITE at first.
    std::int32_t PendingCmd() const { return pendingCmd_; }
    // The device search sets CMD_NONE while it runs; that abandons the
    // transaction under way and the waiting command.
    void SetPendingCmd(std::int32_t code);

    // When false, sent and received frames are not logged. The window sets
    // it while it loads; it starts false.
    bool AllowMonitor = false;

    // The click of the command button named `button` ("Command8", ...):
    // refuse with a message, make a local change, or blank the fields that
    // the reply will fill, set PendingCmd and send the request. While a
    // transaction is under way on the open port, a request waits instead
    // (built from the fields at the click), replacing any waiting one; it is
    // blanked, made pending and sent when the transaction ends. A name that
    // is no row of CommandTable() throws std::invalid_argument.
    void RunCommand(std::string_view button);

    // A request was written and its transaction has not ended.
    bool Busy() const { return awaiting_.has_value(); }
    // A request waits for the transaction under way to end.
    bool HasWaiting() const { return waiting_.has_value(); }
    // Ends the transaction under way without a word (Ended reports
    // Abandoned) and drops the waiting command; a reply that still comes is
    // handled as any frame outside a transaction.
    void Abandon();
    // Raised when a transaction ends, after the waiting command (if any) was
    // sent. A listener may give the next command.
    Signal<TransactionResult> Ended;

    // Converts the frame text, appends the CRC and writes the frame if the
    // port is open (then logs it, and adds "发送失败: " and the reason when
    // the write failed), else shows "串口未打开!". A text that does not
    // convert sends nothing.
    void SendCommand(const std::string& frameText);

    // The port object reported a complete received frame: restart Timer1,
    // unless PendingCmd is CMD_NONE.
    void oComm_OnComm();

    // Tick of Timer1: stop it (one-shot), then decode unless PendingCmd is CMD_NONE.
    void Timer1_Timer();

    // Takes the received bytes from the port and logs them ("接收: "). They
    // are decoded by PendingCmd only when they answer the request that was
    // sent (function code, byte count, length); otherwise a second line says
    // what they were: the module's exception, "应答与请求不符, 未显示" or
    // "校验错误, 已丢弃". Fewer than two bytes are dropped without a word.
    void ProcessReply();

  private:
    // A frame line ("发送: ", "接收: "), when AllowMonitor is on.
    void log(MessageKind kind, const ByteArray& bytes);
    // A line that says what became of a transaction; written whatever
    // AllowMonitor says, as the operator must learn of every failure.
    void say(const Message& line);
    void show(const Message& box);
    void start(const CommandRequest& req);
    void finish(TransactionResult::Kind kind, std::uint8_t exceptionCode = 0);
    void replyTimeOut();
    void decode(std::int32_t code, const ByteArray& r);

    EventLoop& loop_;
    FramePort& port_;
    Timer& timer1_;
    DisplayFields& fields_;
    MessageSink* sink_;
    std::int32_t pendingCmd_ = CMD_WRITE;
    // What the answer to the last request sent must look like; none before
    // the first request.
    std::optional<ReplyExpectation> expected_;
    // The code of the request whose transaction is under way.
    std::optional<std::int32_t> awaiting_;
    std::optional<CommandRequest> waiting_;
    // The reply time of the transaction under way, one-shot.
    std::unique_ptr<Timer> replyTime_;
    Connection replyTimeConn_;
};

}  // namespace tk52
