#include "tk52/protocol/Requests.h"

#include "tk52/protocol/Codec.h"

#include <array>
#include <utility>

#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/FieldTable.h"
#include "tk52/protocol/Numbers.h"
#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Stations.h"

namespace tk52 {
namespace {

// x times ten, rounded half to even, as a 16-bit register value; nullopt when the
// text is not a number or the value does not fit -32768..32767.
std::optional<std::uint16_t> offsetValue(std::string_view text) {
    const auto x = ParseNumber(text);
    if (!x) return std::nullopt;
    const double v = RoundHalfEven(*x * 10.0);
    if (!(v >= -32768.0 && v <= 32767.0)) return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
}

// An address from fhGPRSaddr, rounded half to even; nullopt outside 0..65535.
std::optional<std::uint16_t> addressValue(std::string_view text) {
    const auto x = ParseNumber(text);
    if (!x) return std::nullopt;
    const double n = RoundHalfEven(*x);
    if (!(n >= 0.0 && n <= 65535.0)) return std::nullopt;
    return static_cast<std::uint16_t>(n);
}

// Builds a request's bytes, station first.
class FrameBytes {
  public:
    explicit FrameBytes(int station) { add(station); }
    FrameBytes& add(long long byte) {
        bytes_.push_back(static_cast<std::uint8_t>(byte & 0xFF));
        return *this;
    }
    FrameBytes& add16(std::uint16_t value) { return add(value >> 8).add(value & 0xFF); }
    ByteArray bytes() const { return bytes_; }

  private:
    ByteArray bytes_;
};

CommandRequest refusal(Message message) {
    CommandRequest r;
    r.kind = CommandRequest::Kind::Refusal;
    r.message = std::move(message);
    return r;
}

const Message kSelectFirst = Message::Of(MessageKind::SelectFirst);
// The refusal of a text that is no number, with the field and the range the module takes.
Message invalidValue(Field f) {
    const FieldRow* row = RowOf(f);
    if (!row || !row->TakesInput()) return Message::Of(MessageKind::InvalidValue);
    return Message::Of(MessageKind::InvalidValue, static_cast<int>(f),
                       RangeText(*row, row->lowest), RangeText(*row, row->highest));
}
const Message kInvalidStation = Message::Of(MessageKind::InvalidStation, kAnyStation, kLastStation);

CommandRequest request(std::int32_t cmd, ByteArray frame, std::vector<Field> blank = {},
                       std::vector<Field> clear = {}) {
    CommandRequest r;
    r.kind = CommandRequest::Kind::Request;
    r.pendingCmd = cmd;
    r.frameText = GetHEXString(frame);
    r.frame = std::move(frame);
    r.blankFields = std::move(blank);
    r.clearLists = std::move(clear);
    return r;
}

// The button that reads the `count` registers from `reg`; empty for none.
std::string_view readOf(std::uint16_t reg, std::size_t count) {
    for (const CommandRow& row : CommandTable())
        if (row.action == CommandAction::Read && row.reg == reg && row.fills.size() == count)
            return row.button;
    return {};
}

CommandRequest localChange(std::vector<FieldChange> changes) {
    CommandRequest r;
    r.kind = CommandRequest::Kind::LocalChange;
    r.changes = std::move(changes);
    return r;
}

// The text a write takes from a text field, and the selection of a list.
const std::string& inputText(const ConsoleInputs& in, Field f) {
    for (const auto& [field, member] : kInputTexts)
        if (field == f) return in.*member;
    return in.Slaveaddr;
}
int inputIndex(const ConsoleInputs& in, Field f) {
    for (const auto& [field, member] : kInputLists)
        if (field == f) return in.*member;
    return -1;
}

constexpr std::uint8_t kFnRead = 0x03;
constexpr std::uint8_t kFnWriteOne = 0x06;
constexpr std::uint8_t kFnWriteMany = 0x10;

ByteArray writeOne(int station, std::uint16_t reg, std::uint16_t value) {
    return FrameBytes(station).add(kFnWriteOne).add16(reg).add16(value).bytes();
}

}  // namespace

std::string HexByte(long long n) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const auto b = static_cast<std::uint8_t>(static_cast<unsigned long long>(n) & 0xFFu);
    return {kDigits[b >> 4], kDigits[b & 0x0F]};
}

void ListIndex_to_type(std::uint8_t intype, std::uint8_t& outData) {
    outData = intype < kSensorTable.size() ? kSensorTable[intype].code : 0;
}

void type_to_ListIndex(std::uint8_t intype, std::int16_t& outData) {
    outData = -1;
    for (std::size_t i = 0; i < kSensorTable.size(); ++i) {
        if (kSensorTable[i].code == intype) {
            outData = static_cast<std::int16_t>(i);
            return;
        }
    }
}

int ApplyBaudListRule(int index) {
    return index == kBaudIndexUnsupported ? kBaudIndexFallback : index;
}

std::optional<CommandRequest> BuildRequest(std::string_view button, const ConsoleInputs& inputs) {
    const CommandRow* row = FindCommand(button);
    if (!row) return std::nullopt;

    // The station address of every request; checked after the button's own inputs.
    const auto station = ParseStationAddress(inputs.Slaveaddr);

    switch (row->action) {
        // Local changes: nothing is sent, so the station address does not matter.
        case CommandAction::ZeroOffsets:
            return localChange({{Field::just1, std::string("0")},
                                {Field::just2, std::string("0")},
                                {Field::just3, std::string("0")},
                                {Field::just4, std::string("0")}});
        case CommandAction::FirstSensor:
            return localChange({{Field::Array_type_CH1, 0}});

        case CommandAction::Read: {
            if (!station) return refusal(kInvalidStation);
            std::vector<Field> blank, clear;
            for (const ReplyFill& fill : row->fills) {
                if (!fill.blankFirst) continue;
                (IsListField(fill.field) ? clear : blank).push_back(fill.field);
            }
            const auto count = static_cast<std::uint16_t>(row->fills.size());
            return request(row->pendingCmd,
                           FrameBytes(*station).add(kFnRead).add16(row->reg).add16(count).bytes(),
                           std::move(blank), std::move(clear));
        }

        case CommandAction::WriteList: {
            int index = inputIndex(inputs, row->input);
            if (index < 0) return refusal(kSelectFirst);
            if (!station) return refusal(kInvalidStation);
            std::uint16_t value = 0;
            if (row->input == Field::Array_type_CH1) {
                std::uint8_t code = 0;
                ListIndex_to_type(static_cast<std::uint8_t>(index), code);
                value = code;
            } else {
                // The module's baud code 8 is never written, whatever the list holds.
                if (row->input == Field::bt) index = ApplyBaudListRule(index);
                value = static_cast<std::uint8_t>(index);
            }
            return request(row->pendingCmd, writeOne(*station, row->reg, value));
        }

        case CommandAction::WriteOffset: {
            const auto v = offsetValue(inputText(inputs, row->input));
            if (!v) return refusal(invalidValue(row->input));
            if (!station) return refusal(kInvalidStation);
            CommandRequest r = request(row->pendingCmd, writeOne(*station, row->reg, *v));
            r.readBack = readOf(row->reg, 1);
            return r;
        }

        case CommandAction::WriteOffsets: {
            const std::array<std::optional<std::uint16_t>, 4> v = {
                offsetValue(inputs.just1), offsetValue(inputs.just2), offsetValue(inputs.just3),
                offsetValue(inputs.just4)};
            for (std::size_t ch = 0; ch < v.size(); ++ch) {
                if (!v[ch]) return refusal(invalidValue(kOffsetFields[ch]));
            }
            if (!station) return refusal(kInvalidStation);
            FrameBytes f(*station);
            f.add(kFnWriteMany).add16(row->reg).add16(4).add(8);
            for (const auto& one : v) f.add16(*one);
            CommandRequest r = request(row->pendingCmd, f.bytes());
            r.readBack = readOf(row->reg, kOffsetFields.size());
            return r;
        }

        case CommandAction::WriteAddress: {
            const auto n = addressValue(inputText(inputs, row->input));
            if (!n) return refusal(invalidValue(row->input));
            if (!station) return refusal(kInvalidStation);
            return request(row->pendingCmd, writeOne(*station, row->reg, *n));
        }

        case CommandAction::WriteCode:
            if (!station) return refusal(kInvalidStation);
            return request(row->pendingCmd, writeOne(*station, row->reg, row->code));
    }
    return std::nullopt;
}

}  // namespace tk52
