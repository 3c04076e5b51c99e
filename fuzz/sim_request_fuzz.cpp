// The simulated module on arbitrary characters at arbitrary times and line
// settings. It answers only a request whose CRC holds, that came whole at its
// own line settings, for its station (or for all); every reply carries a good
// CRC, the module's address and the request's function; nothing goes out but
// the replies, each after the processing delay and in time order.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "tk52/protocol/Codec.h"
#include "tk52/sim/Module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tk52;
    using namespace tk52::sim;
    fuzz::Input in(data, size);

    ModuleConfig config;
    config.address = in.byte();
    // any settings: the module falls back to its factory line on those it cannot hold
    config.baudIndex = in.byte() % 16;
    const unsigned setup = in.byte();
    config.stopIndex = static_cast<int>(setup & 3);
    config.parityIndex = static_cast<int>((setup >> 2) & 3);
    config.drift = (setup & 0x80) != 0;
    Module module(config, 0);
    std::uint8_t station = module.Address();

    ByteArray replies;  // every reply, in the order the module made them
    std::vector<Micros> replyEarliest;
    module.onExchange = [&](const Exchange& ex) {
        const ByteArray& q = ex.request;
        const ByteArray& r = ex.reply;
        if (ex.outcome == Outcome::Answered || ex.outcome == Outcome::Exception) {
            FUZZ_CHECK(q.size() >= 4 && q.size() <= 256);
            FUZZ_CHECK(CheckCRC(q, static_cast<std::int16_t>(q.size())));
            FUZZ_CHECK(q[0] == 0 || q[0] == station);
            FUZZ_CHECK(r.size() >= 5);
            FUZZ_CHECK(CheckCRC(r, static_cast<std::int16_t>(r.size())));
            FUZZ_CHECK(r[0] == station);
            FUZZ_CHECK(r[1] == (ex.outcome == Outcome::Exception ? (q[1] | 0x80) : q[1]));
            replies.insert(replies.end(), r.begin(), r.end());
            replyEarliest.insert(replyEarliest.end(), r.size(), ex.at + kProcessingDelay);
        } else {
            FUZZ_CHECK(r.empty());
            if (ex.outcome == Outcome::OtherStation) {
                FUZZ_CHECK(CheckCRC(q, static_cast<std::int16_t>(q.size())));
                FUZZ_CHECK(q[0] != 0 && q[0] != station);
            }
        }
        station = module.Address();
    };

    std::vector<TimedByte> out;
    auto take = [&](Micros now) {
        for (const TimedByte& b : module.TakeOutput(now)) {
            FUZZ_CHECK(b.at <= now);
            FUZZ_CHECK(out.empty() || b.at >= out.back().at);
            out.push_back(b);
        }
    };

    Micros t = 0;
    while (!in.empty()) {
        const unsigned gap = in.word();
        const unsigned how = in.byte();
        const std::uint8_t value = in.byte();
        t += static_cast<Micros>(gap) * ((how & 0x80) ? 64 : 1);
        LineSettings line = module.Line();
        switch (how & 0x0F) {
            case 10:
                line.baud = line.baud == 19200 ? 9600 : 19200;
                break;
            case 11:
                line.parity = line.parity == Parity::Odd ? Parity::Even : Parity::Odd;
                break;
            case 12:
                line.stopHalves = line.stopHalves == 4 ? 2 : 4;
                break;
            case 13:
                line.dataBits = 7;
                break;
            default:
                break;
        }
        station = module.Address();
        module.Receive(value, t, line);
        if (how & 0x40) take(t);
    }
    // long after the last character everything has gone out
    t += 10'000'000;
    take(t);
    FUZZ_CHECK(!module.NextEvent() || *module.NextEvent() > t);
    FUZZ_CHECK(out.size() == replies.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        FUZZ_CHECK(out[i].value == replies[i]);
        FUZZ_CHECK(out[i].at >= replyEarliest[i]);
    }
    return 0;
}
