// Reply decoding on arbitrary reply bytes, for every command that sends a
// request: a run of clicks, each followed by whatever bytes the line gives
// back, through the transactions on the engine's client as the console wires
// them. A reply never reads past its end; it changes a field only when it
// answers the request that was sent (its CRC holds, it comes from the station
// asked, it has the request's function code, the proper length and, for a
// read, the byte count of the registers asked for), and then only the fields
// that its command's reply fills, each with a value of the field's own form.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzCheck.h"
#include "tk52/core/Client.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/protocol/Messages.h"
#include "tk52/protocol/Transactions.h"
#include "tk52/serial/Global.h"
#include "tk52/test/FakeSerialLibrary.h"

namespace {

using namespace tk52;

// Every command button of the window.
constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::Array_type_CH1) + 1;

enum class Form { Tenths, Unsigned, List };

// The fields that the reply to `code` fills, and their form.
std::vector<std::pair<Field, Form>> ReplyFields(std::int32_t code) {
    switch (code) {
        case CMD_READ_CH1:
            return {{Field::CH1, Form::Tenths}};
        case CMD_READ_CH2:
            return {{Field::CH2, Form::Tenths}};
        case CMD_READ_CH3:
            return {{Field::CH3, Form::Tenths}};
        case CMD_READ_CH4:
            return {{Field::CH4, Form::Tenths}};
        case CMD_READ_TEMPS:
            return {{Field::CH1, Form::Tenths},
                    {Field::CH2, Form::Tenths},
                    {Field::CH3, Form::Tenths},
                    {Field::CH4, Form::Tenths}};
        case CMD_READ_MODULE_TEMP:
            return {{Field::NtcTemp, Form::Tenths}};
        case CMD_READ_ADDR:
            return {{Field::fhGPRSaddr, Form::Unsigned}};
        case CMD_READ_ID:
            return {{Field::random_ID, Form::Unsigned}};
        case CMD_READ_BAUD:
            return {{Field::bt, Form::List}};
        case CMD_READ_STOPBITS:
            return {{Field::usart_stop, Form::List}};
        case CMD_READ_PARITY:
            return {{Field::usart_PS, Form::List}};
        case CMD_READ_SENSOR:
            return {{Field::Array_type_CH1, Form::List}};
        case CMD_READ_OFFSET_CH1:
            return {{Field::just1, Form::Tenths}};
        case CMD_READ_OFFSET_CH2:
            return {{Field::just2, Form::Tenths}};
        case CMD_READ_OFFSET_CH3:
            return {{Field::just3, Form::Tenths}};
        case CMD_READ_OFFSET_CH4:
            return {{Field::just4, Form::Tenths}};
        case CMD_READ_OFFSETS:
            return {{Field::just1, Form::Tenths},
                    {Field::just2, Form::Tenths},
                    {Field::just3, Form::Tenths},
                    {Field::just4, Form::Tenths}};
        default:
            return {};
    }
}

struct Snapshot {
    std::array<std::string, kFieldCount> text;
    std::array<int, kFieldCount> index;
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const DisplayFields& f) {
    Snapshot s;
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        s.text[i] = f.Text(static_cast<Field>(i));
        s.index[i] = f.ListIndex(static_cast<Field>(i));
    }
    return s;
}

// Whether `reply` answers `request` (both with their CRC).
bool Answers(const ByteArray& request, const ByteArray& reply) {
    if (request.size() < 2 || reply.size() < 3 ||
        !CheckCRC(reply, static_cast<std::int16_t>(reply.size())) || reply[1] != request[1])
        return false;
    if (request[0] == 0 ? reply[0] == 0 : reply[0] != request[0]) return false;
    if (request[1] == 0x03) {
        if (request.size() < 6) return false;
        const std::size_t registers = static_cast<std::size_t>(request[4] << 8 | request[5]);
        return reply[2] == 2 * registers && reply.size() == 5 + 2 * registers;
    }
    return reply.size() == 8;  // the echo of 06, the count reply of 16
}

bool IsDigits(std::string_view t) {
    if (t.empty()) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

// Tenths of a degree of a signed 16-bit value: "-3276.8" to "3276.7", or "错误".
bool IsTenths(std::string_view t) {
    if (t == kTextTempError) return true;
    if (!t.empty() && t.front() == '-') t.remove_prefix(1);
    const auto dot = t.find('.');
    if (dot == std::string_view::npos) return IsDigits(t) && t.size() <= 4;
    return IsDigits(t.substr(0, dot)) && dot <= 4 && t.size() == dot + 2 &&
           IsDigits(t.substr(dot + 1));
}

bool IsUnsigned(std::string_view t) {
    return IsDigits(t) && t.size() <= 5 && std::stol(std::string(t)) <= 65535;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    InitLineTables();
    VirtualEventLoop loop;
    FakeSerialLibrary lib;
    lib.AddPort(1);
    lib.NotifyThrough(&loop);
    lib.sio_open(1);
    lib.sio_ioctl(1, BaudToCode(9600), 3);
    Client client(loop, lib);
    client.Attach(1, 9600);
    DisplayRecord fields;
    // The last frame logged as received (an answer's bytes), and the message
    // boxes shown.
    struct Sink : MessageSink {
        void Monitor(const Message& m) override {
            if (m.kind == MessageKind::FrameReceived) received = m.Bytes(0);
        }
        void Show(const Message&) override { ++boxes; }
        ByteArray received;
        std::size_t boxes = 0;
    } sink;
    ByteArray& received = sink.received;
    Transactions tx(loop, client, fields, &sink);
    tx.AllowMonitor = true;
    ByteArray lastRequest;
    lib.onWrite = [&lastRequest](std::int32_t, const ByteArray& b) { lastRequest = b; };
    // What answered which request, by the code of its transaction.
    std::vector<std::int32_t> answeredCodes;
    bool answeredWrongly = false;
    const Connection ended = tx.Ended.connect([&](TransactionResult& r) {
        if (r.kind != TransactionResult::Kind::Answered) return;
        if (!Answers(lastRequest, received)) answeredWrongly = true;
        answeredCodes.push_back(r.pendingCmd);
    });

    while (!in.empty()) {
        // every button of the command table, so a new row is fuzzed too
        const auto table = CommandTable();
        const std::string_view button = table[in.byte() % table.size()].button;
        // the inputs of the click: a station, list selections and offsets
        fields.SetText(Field::Slaveaddr, std::to_string(in.byte()));
        const unsigned pick = in.byte();
        fields.SetListIndex(Field::bt, static_cast<int>(pick % 8));
        fields.SetListIndex(Field::usart_stop, static_cast<int>(pick % 3));
        fields.SetListIndex(Field::usart_PS, static_cast<int>(pick % 3));
        fields.SetListIndex(Field::Array_type_CH1, static_cast<int>(pick % 12));
        for (Field f : {Field::just1, Field::just2, Field::just3, Field::just4})
            fields.SetText(f, std::to_string(static_cast<int>(pick % 25) - 12) + ".5");

        const unsigned waitMs =
            8u * in.byte();  // up to 2 s: long enough for a reply time to run out
        std::size_t n = in.byte();
        const unsigned char* bytes = in.take(n);

        // the click: a local change, a refusal, a request sent, or one that
        // waits for the transaction under way
        answeredCodes.clear();
        tx.RunCommand(button);
        const bool hadWaiting = tx.HasWaiting();
        const Snapshot before = Take(fields);
        const std::size_t messagesBefore = sink.boxes;
        const ByteArray requestBefore = lastRequest;
        // then the line gives back these bytes
        if (n > 0) lib.Deliver(1, ByteArray(bytes, bytes + n));
        loop.Advance(waitMs + 1);
        const Snapshot after = Take(fields);
        FUZZ_CHECK(!answeredWrongly);

        // The fields that an answer may fill, by the code of its request.
        std::vector<std::pair<Field, Form>> filled;
        for (const std::int32_t code : answeredCodes)
            for (const auto& f : ReplyFields(code)) filled.push_back(f);
        if (answeredCodes.empty()) FUZZ_CHECK(sink.boxes == messagesBefore);
        // a waiting request is blanked as its turn comes, and goes out once
        // the line is quiet
        const bool requestSent = lastRequest != requestBefore || (hadWaiting && !tx.HasWaiting());

        for (std::size_t i = 0; i < kFieldCount; ++i) {
            const Field f = static_cast<Field>(i);
            if (after.text[i] == before.text[i] && after.index[i] == before.index[i]) continue;
            // blanked for a waiting request that went out meanwhile
            const bool blank = IsListField(f) ? after.index[i] == -1 : after.text[i] == " ";
            if (blank && requestSent) continue;
            const Form* form = nullptr;
            for (const auto& [field, fm] : filled)
                if (field == f) form = &fm;
            FUZZ_CHECK(form != nullptr);  // changed, and by no reply that answers its request
            switch (*form) {
                case Form::Tenths:
                    FUZZ_CHECK(IsTenths(after.text[i]));
                    break;
                case Form::Unsigned:
                    FUZZ_CHECK(IsUnsigned(after.text[i]));
                    break;
                case Form::List:
                    FUZZ_CHECK(after.index[i] >= -1 && after.index[i] < ListSize(f));
                    break;
            }
        }
    }
    return 0;
}
