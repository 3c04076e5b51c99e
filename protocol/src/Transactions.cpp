/*
 * Turns command buttons into request frames, sends them one at a time over the request line, and
 * puts the answers into the display fields. RunCommand either handles a button locally or hands
 * its request to start, which asks the line and records the code awaited. The outcome comes back
 * through exchanged, which reports it and calls finish; finish clears the state, starts the one
 * command that may be waiting, and then raises Ended. Callbacks can re-enter this code, even from
 * inside Ask, so state is cleared or copied before each hand-over.
 */
#include "tk52/protocol/Transactions.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

#include "tk52/protocol/Codec.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Replies.h"
#include "tk52/protocol/Requests.h"

namespace tk52 {
namespace {

// The shortest decimal text of v / 10 in single precision, fixed notation.
std::string tenthsText(std::uint8_t hi, std::uint8_t lo) {
    float v = 0;
    byte_to_Integer(v, hi, lo);
    const float x = v / 10.0f;
    std::array<char, 64> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
    // to_chars writes no terminator, so res.ptr marks the end. A whole result has no decimal
    // point: 235 gives "23.5", 250 gives "25".
    return std::string(buf.data(), res.ptr);
}

}  // namespace

// Two's complement, high byte first: FF F6 is 65526, less 65536 gives -10. Every 16-bit value is
// exact in a float.
void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B) {
    int v = a * 256 + B;
    if (a >= 128) v -= 65536;
    Nums = static_cast<float>(v);
}

std::string TemperatureText(std::uint8_t hi, std::uint8_t lo) {
    float v = 0;
    byte_to_Integer(v, hi, lo);
    // The error mark is compared with the raw register value, before the division by ten.
    if (v == static_cast<float>(kTempErrorValue)) return std::string(kTextTempError);
    return tenthsText(hi, lo);
}

// No error mark here: the bytes TemperatureText reports as an error come out as a plain number.
std::string OffsetText(std::uint8_t hi, std::uint8_t lo) {
    return tenthsText(hi, lo);
}

// No sign is taken: FF F6 reads 65526, not -10.
std::string UnsignedText(std::uint8_t hi, std::uint8_t lo) {
    return std::to_string(hi * 256 + lo);
}

Transactions::Transactions(EventLoop& loop, RequestLine& line, DisplayFields& fields,
                           MessageSink* sink)
    : loop_(loop),
      line_(line),
      fields_(fields),
      sink_(sink),
      alive_(std::make_shared<bool>(true)) {
    sentConn_ = line_.Sent.connect([this](ByteArray& frame) { log(MessageKind::FrameSent, frame); });
    droppedConn_ =
        line_.Dropped.connect([this](ByteArray& bytes, DropReason& why) { dropped(bytes, why); });
}

// The flag falls before Cancel, so a callback Cancel triggers finds it false and stays out of this
// half-destroyed object.
Transactions::~Transactions() {
    *alive_ = false;
    if (awaiting_) line_.Cancel(exchange_);
}

// A code other than CMD_NONE leaves a running exchange alone: its answer is still decoded by the
// code in awaiting_.
void Transactions::SetPendingCmd(std::int32_t code) {
    if (code == CMD_NONE) Abandon();
    pendingCmd_ = code;  // after Ended: the search's CMD_NONE has the last word
}

void Transactions::RunCommand(std::string_view button) {
    // The inputs are read at the click. A request that has to wait is later sent with these
    // values, even if the fields change meanwhile.
    const std::optional<CommandRequest> req = BuildRequest(button, ReadInputs(fields_));
    if (!req) throw std::invalid_argument("no command button named " + std::string(button));
    switch (req->kind) {
        case CommandRequest::Kind::Refusal:
            if (req->message) show(*req->message);
            return;
        case CommandRequest::Kind::LocalChange:
            for (const FieldChange& c : req->changes) {
                if (const auto* text = std::get_if<std::string>(&c.value))
                    fields_.SetText(c.field, *text);
                else
                    fields_.SetListIndex(c.field, std::get<int>(c.value));
            }
            return;
        case CommandRequest::Kind::Request:
            // With the line closed nothing is queued: start then reports the closed port.
            if (awaiting_ && line_.LineOpen()) {
                waiting_ = *req;  // replaces the one waiting before
                return;
            }
            start(*req);
            return;
    }
}

void Transactions::start(const CommandRequest& req) {
    for (Field f : req.blankFields) fields_.SetText(f, " ");
    for (Field f : req.clearLists) fields_.SetListIndex(f, -1);
    // Set before the port check, so the blanked fields and the new code stand even when nothing
    // can be sent.
    pendingCmd_ = req.pendingCmd;
    if (!line_.LineOpen()) {
        show(Message::Of(MessageKind::PortNotOpen));
        return;
    }
    awaiting_ = pendingCmd_;
    readBack_ = req.readBack;
    const auto alive = alive_;
    // Zero means "id not yet known". If the exchange ends inside Ask and a listener starts another
    // command there, exchange_ already holds the newer id, and the test after Ask keeps the older
    // one from overwriting it.
    exchange_ = 0;
    const std::uint64_t id = line_.Ask(req.frame, [this, alive](const Exchange& e) {
        if (*alive) exchanged(e);
    });
    // An exchange that ended inside Ask (a failed write) has been handled.
    if (*alive && awaiting_ && exchange_ == 0) exchange_ = id;
}

void Transactions::exchanged(const Exchange& e) {
    // An outcome that arrives after the exchange was finished is ignored.
    if (!awaiting_) return;
    const std::int32_t code = *awaiting_;
    switch (e.outcome) {
        case Exchange::Outcome::Answered: {
            std::vector<FieldValue> values = show(code, e.reply);
            log(MessageKind::FrameReceived, e.reply);  // after the decode and any message box it showed
            finish(TransactionResult::Kind::Answered, 0, std::move(values));
            return;
        }
        case Exchange::Outcome::Exception: {
            log(MessageKind::FrameReceived, e.reply);
            say(Message::Of(MessageKind::Exception, e.exceptionCode));
            // A refused write leaves the field showing what the module did
            // not take: read back what it holds, unless a command waits.
            const std::string_view back = waiting_ ? std::string_view() : readBack_;
            // finish can start another command or let a listener destroy this object, so the
            // read-back first checks the flag, then that no command is running or waiting.
            const auto alive = alive_;
            finish(TransactionResult::Kind::Exception, e.exceptionCode);
            if (*alive && !back.empty() && !awaiting_ && !waiting_) RunCommand(back);
            return;
        }
        case Exchange::Outcome::Mismatch:
            log(MessageKind::FrameReceived, e.reply);
            say(Message::Of(MessageKind::Mismatch));
            finish(TransactionResult::Kind::Mismatch);
            return;
        case Exchange::Outcome::OtherStation:
            // Not its answer: another module's reply, or one claiming station 0.
            log(MessageKind::FrameReceived, e.reply);
            say(Message::Of(MessageKind::OtherStation, e.reply.empty() ? 0 : e.reply[0]));
            // Listeners of Ended get the same kind as for a mismatch; only the monitor line tells
            // the two apart.
            finish(TransactionResult::Kind::Mismatch);
            return;
        case Exchange::Outcome::Garbled:
            log(MessageKind::FrameReceived, e.reply);
            say(Message::Of(MessageKind::BadCrc));
            finish(TransactionResult::Kind::BadCrc);
            return;
        case Exchange::Outcome::NoAnswer:
            say(Message::Of(MessageKind::NoAnswer));
            finish(TransactionResult::Kind::NoReply);
            return;
        case Exchange::Outcome::SendFailed:
            say(Message::Of(MessageKind::SendFailed).Because(line_.WriteFailure(e)));
            finish(TransactionResult::Kind::SendFailed);
            return;
        case Exchange::Outcome::Abandoned:
            finish(TransactionResult::Kind::Abandoned);
            return;
    }
}

// Only reports: awaiting_ is left as it is, so no exchange ends here.
void Transactions::dropped(const ByteArray& bytes, DropReason why) {
    switch (why) {
        case DropReason::BeforeRequest:
            // Line noise, or a reply that came too late: no part of the
            // answer to the request now going out.
            log(MessageKind::FrameReceived, bytes);
            say(Message::Of(MessageKind::StrayDropped));
            return;
        case DropReason::Unanswered:
            // A frame that came when no request awaited one.
            if (bytes.size() < 2 || pendingCmd_ == CMD_NONE) return;
            log(MessageKind::FrameReceived, bytes);
            say(Message::Of(IsValidFrame(bytes) ? MessageKind::Mismatch : MessageKind::BadCrc));
            return;
        case DropReason::Noise:
            return;  // a lone byte is no reply
    }
}

void Transactions::Abandon() {
    // Cleared first, or finish would send the waiting command as soon as the running one ended.
    waiting_.reset();
    if (!awaiting_) return;
    const std::uint64_t id = exchange_;
    line_.Cancel(id);  // ends it, Abandoned, through exchanged()
    if (awaiting_) finish(TransactionResult::Kind::Abandoned);
}

void Transactions::finish(TransactionResult::Kind kind, std::uint8_t exceptionCode,
                          std::vector<FieldValue> values) {
    if (!awaiting_) return;
    // Built while awaiting_ still holds the code, which the next line clears.
    TransactionResult result{kind, *awaiting_, exceptionCode, std::move(values)};
    awaiting_.reset();
    exchange_ = 0;
    if (waiting_) {
        const CommandRequest next = std::move(*waiting_);
        // Emptied before start, because a write that fails at once re-enters finish, which would
        // otherwise send the same command again.
        waiting_.reset();
        start(next);
    }
    // The next command may already be running here, so listeners should go by the code in result,
    // not by the pending one.
    Ended.raise(result);  // last: a listener may give the next command
}

// The answer into the fields, by the row of the request's code.
std::vector<FieldValue> Transactions::show(std::int32_t code, const ByteArray& answer) {
    const CommandRow* row = CommandOfPending(code);
    if (!row) return {};
    // A write changes no fields. An echo that does not confirm it shows no box, yet the exchange
    // still ends as Answered.
    if (row->action == CommandAction::WriteCode) {
        if (EchoConfirms(*row, answer)) show(Message::Of(MessageKind::ResetOk));
        return {};
    }
    // Typed values to the fields: whoever shows them makes their text.
    std::vector<FieldValue> values = DecodeAnswer(*row, answer);
    for (const FieldValue& v : values) fields_.ShowValue(v);
    return values;
}

void Transactions::say(const Message& line) {
    if (sink_) sink_->Monitor(line);
}

void Transactions::show(const Message& box) {
    if (sink_) sink_->Show(box);
}

// AllowMonitor silences only the raw frames; notices passed straight to say still reach the
// monitor.
void Transactions::log(MessageKind kind, const ByteArray& bytes) {
    if (AllowMonitor) say(Message::Of(kind, bytes));
}

}  // namespace tk52
