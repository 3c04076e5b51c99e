// Command transactions: each operator command to the module, and its answer
// back into the display fields.
//
// One transaction at a time, over the engine's request line. A transaction
// starts when a request goes out and ends with its exchange: an answer,
// decoded at once into typed values and shown in the fields; the module's
// exception, a reply that does not fit, garbled bytes, no answer before the
// time-out ("无应答 (超时)"), or a failed write, each said on a monitor line
// of its own. A command given meanwhile waits and is sent as soon as the
// transaction ends; a further one replaces the waiting one. Refusals, local
// changes and a closed port ("串口未打开!") are handled at the click as ever.
//
// Bytes that answered nothing are shown too: those that came before a
// request ("发送前收到的多余数据, 已丢弃"), and a frame that came when no
// request awaited one (a late reply: "应答与请求不符, 未显示"; bytes that make
// no frame: "校验错误, 已丢弃"). A lone byte is dropped without a word.
//
// A request is built from the button's row of the command table, and an
// answer is decoded by the row of its request's code.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tk52/loop/EventLoop.h"
#include "tk52/loop/Signal.h"
#include "tk52/loop/Translate.h"
#include "tk52/protocol/Decode.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/protocol/Exchange.h"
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
    std::vector<FieldValue> values;  // of an answered read, as decoded
};

class Transactions {
  public:
    // `line` carries the requests; what the transactions say goes to `sink`
    // (none: nothing is said).
    Transactions(EventLoop& loop, RequestLine& line, DisplayFields& fields, MessageSink* sink);
    ~Transactions();
    Transactions(const Transactions&) = delete;
    Transactions& operator=(const Transactions&) = delete;

    // The code of the command whose answer is awaited, or was last; CMD_WRITE
    // at first.
    std::int32_t PendingCmd() const { return pendingCmd_; }
    // The device search sets CMD_NONE while it runs; that abandons the
    // transaction under way and the waiting command.
    void SetPendingCmd(std::int32_t code);

    // When false, sent and received frames are not logged. The window sets
    // it while it loads; it starts false.
    bool AllowMonitor = false;

    // The click of the command button named `button` ("Command8", ...):
    // refuse with a message, make a local change, or blank the fields that
    // the answer will fill, set PendingCmd and send the request. While a
    // transaction is under way on the open line, a request waits instead
    // (built from the fields at the click), replacing any waiting one; it is
    // blanked, made pending and sent when the transaction ends. A name that
    // is no row of CommandTable() throws std::invalid_argument.
    void RunCommand(std::string_view button);

    // A request was sent and its transaction has not ended.
    bool Busy() const { return awaiting_.has_value(); }
    // A request waits for the transaction under way to end.
    bool HasWaiting() const { return waiting_.has_value(); }
    // Ends the transaction under way without a word (Ended reports
    // Abandoned) and drops the waiting command.
    void Abandon();
    // Raised when a transaction ends, after the waiting command (if any) was
    // sent. A listener may give the next command.
    Signal<TransactionResult> Ended;

  private:
    // A frame line ("发送: ", "接收: "), when AllowMonitor is on.
    void log(MessageKind kind, const ByteArray& bytes);
    // A line that says what became of a transaction; written whatever
    // AllowMonitor says, as the operator must learn of every failure.
    void say(const Message& line);
    void show(const Message& box);
    void start(const CommandRequest& req);
    void exchanged(const Exchange& e);
    void dropped(const ByteArray& bytes, DropReason why);
    void finish(TransactionResult::Kind kind, std::uint8_t exceptionCode = 0,
                std::vector<FieldValue> values = {});
    std::vector<FieldValue> show(std::int32_t code, const ByteArray& answer);

    EventLoop& loop_;
    RequestLine& line_;
    DisplayFields& fields_;
    MessageSink* sink_;
    std::int32_t pendingCmd_ = CMD_WRITE;
    // The code of the request whose transaction is under way, and its exchange.
    std::optional<std::int32_t> awaiting_;
    // The read-back of the write under way, should the module refuse it.
    std::string_view readBack_;
    std::uint64_t exchange_ = 0;
    std::optional<CommandRequest> waiting_;
    Connection sentConn_, droppedConn_;
    std::shared_ptr<bool> alive_;
};

}  // namespace tk52
