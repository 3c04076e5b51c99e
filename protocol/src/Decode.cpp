#include "tk52/protocol/Decode.h"

#include "tk52/loop/Translate.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Requests.h"
#include "tk52/protocol/Transactions.h"

namespace tk52 {
namespace {

// The first register of a read's answer: station, function, byte count, then
// each register high byte first.
constexpr std::size_t kFirstRegister = 3;

std::int32_t signed16(std::uint8_t hi, std::uint8_t lo) {
    const int v = hi * 256 + lo;
    return hi >= 128 ? v - 65536 : v;
}

}  // namespace

Unit FieldValue::unit() const {
    switch (form) {
        case ReplyForm::Temperature:
        case ReplyForm::Offset:
            return Unit::Degrees;
        case ReplyForm::Index:
            return field == Field::bt ? Unit::BitsPerSecond : Unit::None;
        case ReplyForm::Unsigned:
        case ReplyForm::Sensor:
            return Unit::None;
    }
    return Unit::None;
}

std::vector<FieldValue> DecodeAnswer(const CommandRow& row, const ByteArray& r) {
    std::vector<FieldValue> out;
    std::size_t pos = kFirstRegister;
    for (const ReplyFill& fill : row.fills) {
        const std::size_t hi = pos;
        const std::size_t lo = pos + 1;
        pos += 2;
        if (lo >= r.size()) continue;  // the answer ends before this register
        FieldValue v;
        v.field = fill.field;
        v.form = fill.form;
        switch (fill.form) {
            case ReplyForm::Temperature:
                v.number = signed16(r[hi], r[lo]);
                if (v.number == kTempErrorValue) v.state = FieldValue::State::SensorOpen;
                break;
            case ReplyForm::Offset:
                v.number = signed16(r[hi], r[lo]);
                break;
            case ReplyForm::Unsigned:
                v.number = r[hi] * 256 + r[lo];
                break;
            case ReplyForm::Index:
                // The low byte alone; its high byte is not looked at.
                v.number = r[lo];
                if (v.number >= ListSize(fill.field))
                    v.state = FieldValue::State::NotInList;
                else if (fill.field == Field::bt)
                    v.number = ApplyBaudListRule(v.number);
                break;
            case ReplyForm::Sensor: {
                std::int16_t index = -1;
                type_to_ListIndex(r[lo], index);
                if (index < 0) {
                    v.state = FieldValue::State::NotInList;
                    v.number = r[lo];
                } else {
                    v.number = index;
                }
                break;
            }
        }
        out.push_back(v);
    }
    return out;
}

bool EchoConfirms(const CommandRow& row, const ByteArray& r) {
    // The module echoes the write: register at 2..3, value at 4..5.
    return row.action == CommandAction::WriteCode && r.size() > 5 && r[4] == (row.code >> 8) &&
           r[5] == (row.code & 0xFF);
}

std::string TenthsText(std::int32_t tenths) {
    const std::int32_t magnitude = tenths < 0 ? -tenths : tenths;
    std::string text = tenths < 0 ? "-" : "";
    text += std::to_string(magnitude / 10);
    if (magnitude % 10 != 0) text += "." + std::to_string(magnitude % 10);
    return text;
}

std::string ValueText(const FieldValue& v) {
    switch (v.form) {
        case ReplyForm::Temperature:
            if (v.state == FieldValue::State::SensorOpen) return std::string(kTextTempError);
            return TenthsText(v.number);
        case ReplyForm::Offset:
            return TenthsText(v.number);
        case ReplyForm::Unsigned:
            return std::to_string(v.number);
        case ReplyForm::Index:
        case ReplyForm::Sensor:
            return {};
    }
    return {};
}

}  // namespace tk52
