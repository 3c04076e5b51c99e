#include "tk52/protocol/Transactions.h"

#include <array>
#include <charconv>
#include <limits>
#include <optional>
#include <utility>

#include "tk52/protocol/Codec.h"
#include "tk52/protocol/Replies.h"
#include "tk52/protocol/Requests.h"

namespace tk52 {
namespace {

// How a decoded register is shown.
enum class Form {
    Temperature,  // tenths of a degree, "错误" for the error value
    Offset,       // tenths, no error value
    Unsigned,     // 0..65535 in decimal
    Index,        // low byte = selected index, when the list has it
    Sensor,       // low byte = sensor code, mapped to its list position
};

// One display update of a decode: register high byte at `pos`, low byte at
// pos + 1 (the index forms read the low byte alone).
struct Update {
    Field field;
    std::size_t pos;
    Form form;
};

constexpr std::size_t kFirstRegister = 3;

// The updates that the reply to `code` makes, in order. Empty for CMD_WRITE,
// the reset (checked on its own) and any code without a decode.
std::vector<Update> updatesFor(std::int32_t code) {
    auto four = [](std::array<Field, 4> f, Form form) {
        std::vector<Update> u;
        for (std::size_t i = 0; i < 4; ++i) u.push_back({f[i], kFirstRegister + 2 * i, form});
        return u;
    };
    auto one = [](Field f, Form form) { return std::vector<Update>{{f, kFirstRegister, form}}; };
    switch (code) {
        case CMD_READ_CH1:
            return one(Field::CH1, Form::Temperature);
        case CMD_READ_CH2:
            return one(Field::CH2, Form::Temperature);
        case CMD_READ_CH3:
            return one(Field::CH3, Form::Temperature);
        case CMD_READ_CH4:
            return one(Field::CH4, Form::Temperature);
        case CMD_READ_TEMPS:
            return four({Field::CH1, Field::CH2, Field::CH3, Field::CH4}, Form::Temperature);
        case CMD_READ_MODULE_TEMP:
            return one(Field::NtcTemp, Form::Temperature);
        case CMD_READ_ADDR:
            return one(Field::fhGPRSaddr, Form::Unsigned);
        case CMD_READ_BAUD:
            return one(Field::bt, Form::Index);
        case CMD_READ_ID:
            return one(Field::random_ID, Form::Unsigned);
        case CMD_READ_SENSOR:
            return one(Field::Array_type_CH1, Form::Sensor);
        case CMD_READ_OFFSET_CH1:
            return one(Field::just1, Form::Offset);
        case CMD_READ_OFFSET_CH2:
            return one(Field::just2, Form::Offset);
        case CMD_READ_OFFSET_CH3:
            return one(Field::just3, Form::Offset);
        case CMD_READ_OFFSET_CH4:
            return one(Field::just4, Form::Offset);
        case CMD_READ_OFFSETS:
            return four({Field::just1, Field::just2, Field::just3, Field::just4}, Form::Offset);
        case CMD_READ_STOPBITS:
            return one(Field::usart_stop, Form::Index);
        case CMD_READ_PARITY:
            return one(Field::usart_PS, Form::Index);
        default:
            return {};
    }
}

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
    if (v == static_cast<float>(TEMP_ERROR_VALUE)) return std::string(TEXT_TEMP_ERROR);
    return tenthsText(hi, lo);
}

std::string OffsetText(std::uint8_t hi, std::uint8_t lo) {
    return tenthsText(hi, lo);
}

std::string UnsignedText(std::uint8_t hi, std::uint8_t lo) {
    return std::to_string(hi * 256 + lo);
}

Transactions::Transactions(EventLoop& loop, FramePort& port, Timer& timer1, DisplayFields& fields,
                           MonitorSink addMonitorLine)
    : loop_(loop),
      port_(port),
      timer1_(timer1),
      fields_(fields),
      addMonitorLine_(std::move(addMonitorLine)) {}

void Transactions::RunCommand(std::string_view button) {
    const std::optional<CommandRequest> req = BuildRequest(button, ReadInputs(fields_));
    if (!req) return;
    switch (req->kind) {
        case CommandRequest::Kind::Refusal:
            loop_.MsgBox(req->message, "", MsgIcon::None);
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
            for (Field f : req->blankFields) fields_.SetText(f, " ");
            for (Field f : req->clearLists) fields_.SetListIndex(f, -1);
            pendingCmd_ = req->pendingCmd;
            SendCommand(req->frameText);
            return;
    }
}

void Transactions::SendCommand(const std::string& frameText) {
    const std::optional<ByteArray> frame = BuildFrame(frameText);
    if (!frame) return;  // the builder's texts always convert
    // Set before the port is looked at: a frame that comes in once the port
    // is opened is still measured against this request.
    expected_ = ExpectationOf(*frame);
    if (!port_.PortOpen()) {
        loop_.MsgBox(std::string(MSG_PORT_NOT_OPEN), "", MsgIcon::Information);
        return;
    }
    port_.SendData(*frame);
    log(MONITOR_SENT_LABEL, *frame);
    if (const std::string failure = port_.SendFailure(); !failure.empty())
        say(std::string(MONITOR_SEND_FAILED) + failure);
}

void Transactions::oComm_OnComm() {
    if (pendingCmd_ == CMD_NONE) return;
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
    if (r.size() < 2) return;
    // Before the first request (PendingCmd is CMD_WRITE) nothing was asked: a
    // valid frame is only logged.
    const ReplyClass c = expected_           ? ClassifyReply(*expected_, r)
                         : IsValidFrame(r) ? ReplyClass{ReplyClass::Kind::Proper}
                                           : ReplyClass{ReplyClass::Kind::BadCrc};
    switch (c.kind) {
        case ReplyClass::Kind::Proper:
            decode(code, r);
            log(MONITOR_RECEIVED_LABEL, r);
            return;
        case ReplyClass::Kind::Exception:
            log(MONITOR_RECEIVED_LABEL, r);
            say(ExceptionText(c.exceptionCode));
            return;
        case ReplyClass::Kind::Mismatch:
            log(MONITOR_RECEIVED_LABEL, r);
            say(MONITOR_MISMATCH);
            return;
        case ReplyClass::Kind::BadCrc:
            log(MONITOR_RECEIVED_LABEL, r);
            say(MONITOR_BAD_CRC);
            return;
    }
}

void Transactions::decode(std::int32_t code, const ByteArray& r) {
    if (code == CMD_RESET_COMM) {
        // The module echoes the write: register at 2..3, value at 4..5.
        if (r.size() > 5 && r[4] == (RESET_CODE >> 8) && r[5] == (RESET_CODE & 0xFF))
            loop_.MsgBox(std::string(MSG_RESET_OK), "", MsgIcon::None);
        return;
    }
    for (const Update& u : updatesFor(code)) {
        const std::size_t lo = u.pos + 1;
        if (lo >= r.size()) continue;  // the reply ends before this register: keep the field
        switch (u.form) {
            case Form::Temperature:
                fields_.SetText(u.field, TemperatureText(r[u.pos], r[lo]));
                break;
            case Form::Offset:
                fields_.SetText(u.field, OffsetText(r[u.pos], r[lo]));
                break;
            case Form::Unsigned:
                fields_.SetText(u.field, UnsignedText(r[u.pos], r[lo]));
                break;
            case Form::Index:
                if (r[lo] < ListSize(u.field)) fields_.SetListIndex(u.field, r[lo]);
                break;
            case Form::Sensor: {
                std::int16_t index = -1;
                type_to_ListIndex(r[lo], index);
                fields_.SetListIndex(u.field, index);
                if (index < 0) fields_.SetText(u.field, " ");
                break;
            }
        }
    }
}

void Transactions::say(std::string_view line) {
    if (addMonitorLine_) addMonitorLine_(std::string(line));
}

void Transactions::log(std::string_view label, const ByteArray& bytes) {
    if (!AllowMonitor || !addMonitorLine_) return;
    std::string line(label);
    line += "\r\n";
    line += GetHEXString(bytes);
    addMonitorLine_(line);
}

}  // namespace tk52
