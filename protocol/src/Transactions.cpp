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

// The first register of a read's reply: station, function, byte count, then
// each register high byte first.
constexpr std::size_t kFirstRegister = 3;

// The shortest decimal text of v / 10 in single precision, fixed notation.
std::string tenthsText(std::uint8_t hi, std::uint8_t lo) {
    float v = 0;
    byte_to_Integer(v, hi, lo);
    const float x = v / 10.0f;
    std::array<char, 64> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::fixed);
    return std::string(buf.data(), res.ptr);
}

}  // namespace

void byte_to_Integer(float& Nums, std::uint8_t a, std::uint8_t B) {
    int v = a * 256 + B;
    if (a >= 128) v -= 65536;
    Nums = static_cast<float>(v);
}

std::string TemperatureText(std::uint8_t hi, std::uint8_t lo) {
    float v = 0;
    byte_to_Integer(v, hi, lo);
    if (v == static_cast<float>(kTempErrorValue)) return std::string(kTextTempError);
    return tenthsText(hi, lo);
}

std::string OffsetText(std::uint8_t hi, std::uint8_t lo) {
    return tenthsText(hi, lo);
}

std::string UnsignedText(std::uint8_t hi, std::uint8_t lo) {
    return std::to_string(hi * 256 + lo);
}

Transactions::Transactions(EventLoop& loop, FramePort& port, Timer& timer1, DisplayFields& fields,
                           MessageSink* sink)
    : loop_(loop),
      port_(port),
      timer1_(timer1),
      fields_(fields),
      sink_(sink),
      replyTime_(loop.CreateTimer()) {
    replyTimeConn_ = replyTime_->Tick().connect([this] { replyTimeOut(); });
}

void Transactions::SetPendingCmd(std::int32_t code) {
    if (code == CMD_NONE) Abandon();
    pendingCmd_ = code;  // after Ended: the search's CMD_NONE has the last word
}

void Transactions::RunCommand(std::string_view button) {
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
            if (awaiting_ && port_.PortOpen()) {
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
    pendingCmd_ = req.pendingCmd;
    SendCommand(req.frameText);
}

void Transactions::SendCommand(const std::string& frameText) {
    const std::optional<ByteArray> frame = BuildFrame(frameText);
    if (!frame) return;  // the builder's texts always convert
    // Set before the port is looked at: a frame that comes in once the port
    // is opened is still measured against this request.
    expected_ = ExpectationOf(*frame);
    if (!port_.PortOpen()) {
        show(Message::Of(MessageKind::PortNotOpen));
        return;
    }
    // Whatever came in before this request (line noise, a reply that came
    // too late) is no part of its reply: out with it, shown for what it is,
    // and with it any decode it had started.
    if (const ByteArray stray = port_.TakeUnread(); !stray.empty()) {
        timer1_.stop();
        log(MessageKind::FrameReceived, stray);
        say(Message::Of(MessageKind::StrayDropped));
    }
    port_.SendData(*frame);
    log(MessageKind::FrameSent, *frame);
    awaiting_ = pendingCmd_;
    if (std::optional<Message> failure = port_.SendFailure()) {
        say(Message::Of(MessageKind::SendFailed).Because(std::move(*failure)));
        finish(TransactionResult::Kind::SendFailed);
        return;
    }
    const std::size_t answer = expected_ ? expected_->ProperLength() : frame->size();
    replyTime_->setInterval(static_cast<int>(std::min<std::uint32_t>(
        ReplyTimeMs(port_.Rate(), frame->size(), answer, port_.FrameEndMs(), timer1_.interval()),
        static_cast<std::uint32_t>(std::numeric_limits<int>::max()))));
    replyTime_->stop();
    replyTime_->start();
}

void Transactions::replyTimeOut() {
    replyTime_->stop();
    if (!awaiting_) return;
    say(Message::Of(MessageKind::NoAnswer));
    finish(TransactionResult::Kind::NoReply);
}

void Transactions::Abandon() {
    waiting_.reset();
    finish(TransactionResult::Kind::Abandoned);
}

void Transactions::finish(TransactionResult::Kind kind, std::uint8_t exceptionCode) {
    if (!awaiting_) return;
    TransactionResult result{kind, *awaiting_, exceptionCode};
    awaiting_.reset();
    replyTime_->stop();
    if (waiting_) {
        const CommandRequest next = std::move(*waiting_);
        waiting_.reset();
        start(next);
    }
    Ended.raise(result);  // last: a listener may give the next command
}

void Transactions::oComm_OnComm() {
    if (pendingCmd_ == CMD_NONE) return;
    replyTime_->stop();  // the reply has come; its tick ends the transaction
    timer1_.stop();
    timer1_.start();
}

void Transactions::Timer1_Timer() {
    timer1_.stop();
    if (pendingCmd_ != CMD_NONE) ProcessReply();
}

void Transactions::ProcessReply() {
    const std::int32_t code = pendingCmd_;
    if (code == CMD_NONE) return;
    const ByteArray r = port_.GetData();
    if (r.size() < 2) {
        // A lone byte is line noise, no reply: dropped, and the request goes
        // on waiting for its answer. The reply time starts again, so it ends
        // in an answer or in "无应答 (超时)", never stuck.
        if (awaiting_) replyTime_->start();
        return;
    }
    // Before the first request (PendingCmd is CMD_WRITE) nothing was asked: a
    // valid frame is only logged.
    const ReplyClass c = expected_         ? ClassifyReply(*expected_, r)
                         : IsValidFrame(r) ? ReplyClass{ReplyClass::Kind::Proper}
                                           : ReplyClass{ReplyClass::Kind::BadCrc};
    if (c.kind == ReplyClass::Kind::Proper) decode(code, r);
    log(MessageKind::FrameReceived, r);  // after the decode and any message box it showed
    switch (c.kind) {
        case ReplyClass::Kind::Proper:
            finish(TransactionResult::Kind::Answered);
            return;
        case ReplyClass::Kind::Exception:
            say(Message::Of(MessageKind::Exception, c.exceptionCode));
            finish(TransactionResult::Kind::Exception, c.exceptionCode);
            return;
        case ReplyClass::Kind::Mismatch:
            say(Message::Of(MessageKind::Mismatch));
            finish(TransactionResult::Kind::Mismatch);
            return;
        case ReplyClass::Kind::BadCrc:
            say(Message::Of(MessageKind::BadCrc));
            finish(TransactionResult::Kind::BadCrc);
            return;
    }
}

void Transactions::decode(std::int32_t code, const ByteArray& r) {
    const CommandRow* row = CommandOfPending(code);
    if (!row) return;
    if (row->action == CommandAction::WriteCode) {
        // The module echoes the write: register at 2..3, value at 4..5.
        if (r.size() > 5 && r[4] == (row->code >> 8) && r[5] == (row->code & 0xFF))
            show(Message::Of(MessageKind::ResetOk));
        return;
    }
    std::size_t pos = kFirstRegister;
    for (const ReplyFill& fill : row->fills) {
        const std::size_t hi = pos;
        const std::size_t lo = pos + 1;
        pos += 2;
        if (lo >= r.size()) continue;  // the reply ends before this register: keep the field
        switch (fill.form) {
            case ReplyForm::Temperature:
                fields_.SetText(fill.field, TemperatureText(r[hi], r[lo]));
                break;
            case ReplyForm::Offset:
                fields_.SetText(fill.field, OffsetText(r[hi], r[lo]));
                break;
            case ReplyForm::Unsigned:
                fields_.SetText(fill.field, UnsignedText(r[hi], r[lo]));
                break;
            case ReplyForm::Index:
                if (r[lo] < ListSize(fill.field)) fields_.SetListIndex(fill.field, r[lo]);
                break;
            case ReplyForm::Sensor: {
                std::int16_t index = -1;
                type_to_ListIndex(r[lo], index);
                fields_.SetListIndex(fill.field, index);
                if (index < 0) fields_.SetText(fill.field, " ");
                break;
            }
        }
    }
}

void Transactions::say(const Message& line) {
    if (sink_) sink_->Monitor(line);
}

void Transactions::show(const Message& box) {
    if (sink_) sink_->Show(box);
}

void Transactions::log(MessageKind kind, const ByteArray& bytes) {
    if (AllowMonitor) say(Message::Of(kind, bytes));
}

}  // namespace tk52
