// What an RFC 2217 server sends, taken apart by the console's Telnet codec,
// in chunks of arbitrary sizes: the result does not depend on where the
// chunks were cut; no more data comes out than went in; the answers to the
// server's negotiation are whole three-byte commands; the COM Port replies
// kept are replies (101 and up), each value within its bound; and data that
// went out escaped comes back as it was.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "tk52/serial/Telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tk52;
    fuzz::Input in(data, size);
    const std::size_t chunk = 1 + in.byte() % 16;
    std::size_t n = in.left();
    const std::uint8_t* bytes = in.take(n);

    TelnetCodec whole, pieces;
    std::vector<std::uint8_t> dataWhole, replyWhole, dataPieces, replyPieces;
    whole.Receive(bytes, n, dataWhole, replyWhole);
    for (std::size_t at = 0; at < n; at += chunk) {
        const std::size_t len = at + chunk <= n ? chunk : n - at;
        pieces.Receive(bytes + at, len, dataPieces, replyPieces);
    }
    FUZZ_CHECK(dataWhole == dataPieces);
    FUZZ_CHECK(replyWhole == replyPieces);
    FUZZ_CHECK(whole.Answers() == pieces.Answers());
    FUZZ_CHECK(whole.ComPortRefused() == pieces.ComPortRefused());

    FUZZ_CHECK(dataWhole.size() <= n);
    FUZZ_CHECK(replyWhole.size() % 3 == 0);
    for (std::size_t i = 0; i < replyWhole.size(); i += 3) {
        FUZZ_CHECK(replyWhole[i] == telnet::kIac);
        FUZZ_CHECK(replyWhole[i + 1] >= telnet::kWill && replyWhole[i + 1] <= telnet::kDont);
    }
    for (const auto& [command, value] : whole.Answers()) {
        FUZZ_CHECK(command > telnet::kServerReply);
        FUZZ_CHECK(value.size() + 2 <= TelnetCodec::kMaxSub);
    }

    // The bytes as data, escaped and taken apart again: the same bytes.
    TelnetCodec back;
    std::vector<std::uint8_t> again, reply;
    const auto escaped = TelnetCodec::Escape(bytes, n);
    back.Receive(escaped.data(), escaped.size(), again, reply);
    FUZZ_CHECK(again == std::vector<std::uint8_t>(bytes, bytes + n));
    FUZZ_CHECK(reply.empty());
    return 0;
}
