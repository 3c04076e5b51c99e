// The port object's receive path on arbitrary chunks at arbitrary times, from
// the scripted serial library in virtual time, starting anywhere on the 32-bit
// tick counter (its wrap included). The receive buffer never overflows; bytes
// come out in the order they came in, none lost while there was room; a frame
// ends only after more than the silence time without a byte, at the tick
// that ends the silence; a library that reports more than it may copy, or an
// error, changes nothing it should not.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "FuzzCheck.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/serial/cComm.h"
#include "tk52/test/FakeSerialLibrary.h"

namespace {

// The scripted library, noting when a read last handed out bytes.
class TimedLibrary : public tk52::FakeSerialLibrary {
  public:
    explicit TimedLibrary(const tk52::VirtualEventLoop& loop) : loop_(loop) {}
    std::int32_t sio_read(std::int32_t port, std::uint8_t* buf, std::int32_t len) override {
        const std::int32_t n = FakeSerialLibrary::sio_read(port, buf, len);
        if (n > 0) lastBytesAt = loop_.Now();
        return n;
    }
    std::uint64_t lastBytesAt = 0;
    // A ready-read notification with nothing new delivered.
    void Notify() { NotifyReadyRead(1); }

  private:
    const tk52::VirtualEventLoop& loop_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tk52;
    using Op = FakeSerialLibrary::Op;
    fuzz::Input in(data, size);
    const std::uint32_t tickStart = static_cast<std::uint32_t>(in.word()) << 16 | in.word();
    const bool takeFrames = (in.byte() & 1) == 0;  // the window takes them; a search does not

    VirtualEventLoop loop(tickStart);
    TimedLibrary lib(loop);
    lib.logEmptyReads = false;
    lib.AddPort(1);
    const std::unique_ptr<Timer> silence = loop.CreateTimer();
    auto comm = std::make_unique<cComm>(loop, lib);
    comm->InitObject(*silence);
    FUZZ_CHECK(comm->OpenComm(1, 9600, 0, 0) == 0);

    ByteArray delivered;  // every byte handed to the library, in order
    ByteArray taken;      // every byte the frames gave back, in order
    bool overflowed = false;
    bool misled = false;
    Connection onComm = comm->OnComm.connect([&] {
        // more than 100 ms of silence, seen at the first instant after it
        const std::uint64_t quiet = loop.Now() - lib.lastBytesAt;
        FUZZ_CHECK(quiet == 101);
        FUZZ_CHECK(comm->DataLen() <= cComm::kRecvBuffSize);
        if (!takeFrames) return;
        const std::int32_t held = comm->DataLen();
        const ByteArray frame = comm->GetData();
        FUZZ_CHECK(comm->DataLen() == 0);
        if (held > 0) {
            FUZZ_CHECK(frame.size() == static_cast<std::size_t>(held));
            taken.insert(taken.end(), frame.begin(), frame.end());
        }
    });

    while (!in.empty()) {
        const unsigned kind = in.byte();
        const std::uint64_t gap = in.byte();
        if (kind < 0xF0) {
            std::size_t n = kind < 0xE0 ? in.byte() : 0;
            const unsigned char* bytes = in.take(n);
            ByteArray chunk(bytes, bytes + n);
            // a flood: 1 to 16 KB of one value, two of them more than the buffer holds
            if (kind >= 0xE0)
                chunk.assign(1024u * (1 + (kind & 0x0F)), static_cast<std::uint8_t>(kind));
            // bytes not taken yet, at most: past the buffer's room some may be dropped
            const std::size_t outstanding =
                delivered.size() - (takeFrames ? taken.size() : 0) + chunk.size();
            if (outstanding > static_cast<std::size_t>(cComm::kRecvBuffSize)) overflowed = true;
            delivered.insert(delivered.end(), chunk.begin(), chunk.end());
            lib.Deliver(1, chunk);
        } else {
            // one notification of a library that misbehaves: an error, or a
            // count larger than the room it was given (nothing copied either
            // way); the next notification finds the bytes it held
            const std::int32_t result = kind & 1 ? -5 : 5000;
            if (result > 0) misled = true;  // the read takes its scratch buffer's old bytes
            lib.SetResult(Op::Read, result);
            lib.Notify();
            lib.ClearResults();
            lib.Notify();
        }
        loop.Advance(gap);
        FUZZ_CHECK(comm->DataLen() <= cComm::kRecvBuffSize);
    }
    // everything is read and ends as a frame
    loop.Advance(200);
    FUZZ_CHECK(lib.Pending(1) == 0);
    FUZZ_CHECK(comm->GetIsIdle());
    FUZZ_CHECK(comm->DataLen() <= cComm::kRecvBuffSize);
    if (takeFrames && !overflowed && !misled) FUZZ_CHECK(taken == delivered);
    if (takeFrames && !misled) {
        // what was kept is the delivered bytes with some left out, in order
        std::size_t j = 0;
        for (std::size_t i = 0; i < delivered.size() && j < taken.size(); ++i)
            if (delivered[i] == taken[j]) ++j;
        FUZZ_CHECK(j == taken.size());
    }
    comm.reset();
    FUZZ_CHECK(!lib.IsOpen(1));
    return 0;
}
