// Cost of the port object's receipt of bytes and of listing the ports.
//
//   receive/burst256             one ready-read notification of 256 bytes, over a
//                                library that answers at once
//   pty/burst256                 the same over Qt SerialPort on a pseudo-terminal,
//                                the notification through Qt's event loop
//   GetComPortList/default_map   ports 1 to 100 with this machine's default numbering
//
// allocs/tick counts heap allocations per receipt (all of the process). An
// open port with nothing arriving costs nothing: no timer runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/serial/cComm.h"

namespace {
// Counts up for the whole run and isn't reset between benchmarks, so a reading is the difference
// of two loads. Its constant initialisation makes it usable by allocations that run before main.
std::atomic<std::uint64_t> gAllocs{0};
}  // namespace

// Replaces the global operator new; the default array form forwards here, so arrays count too,
// while direct calls of malloc do not. Relaxed order is enough, as the number guards no other
// data.
void* operator new(std::size_t n) {
    gAllocs.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would be taken here for exhausted memory; asking for one
    // byte avoids that.
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
// The replaced operator new takes its memory from malloc, so both forms of delete must give it
// back with free.
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace tk52 {
namespace {

// A timer ticked by hand, and a clock moved by hand: the poll without a loop.
class HandTimer final : public Timer {
  public:
    void setEnabled(bool on) override { on_ = on; }
    bool enabled() const override { return on_; }
    void setInterval(int ms) override { ms_ = ms; }
    int interval() const override { return ms_; }
    // Fires whatever on_ and ms_ hold. It hides the base's Tick(), the signal that listeners
    // connect to through a Timer.
    void Tick() { fire(); }

  private:
    bool on_ = false;
    int ms_ = 0;
};

class HandLoop final : public EventLoop {
  public:
    std::unique_ptr<Timer> CreateTimer() override { return std::make_unique<HandTimer>(); }
    // Runs fn before returning, on the caller's stack, so posted work falls inside the measured
    // stretch and needs no loop to be pumped.
    void Post(std::function<void()> fn) override { fn(); }
    std::uint32_t GetTickCount() override { return now; }
    std::uint32_t now = 0;
};

// Opens everything; sio_read hands out the bytes made ready by Ready().
class InstantLibrary final : public SerialLibrary {
  public:
    std::int32_t pending = 0;
    void Ready(std::int32_t bytes) {
        // Set before the notification, because a listener may call sio_read while it runs. The
        // value replaces what was left unread rather than adding to it.
        pending = bytes;
        // The port number must be the one the benchmark opens, which is 1.
        NotifyReadyRead(1);
    }
    std::int32_t sio_open(std::int32_t) override { return 0; }
    std::int32_t sio_close(std::int32_t) override { return 0; }
    std::int32_t sio_ioctl(std::int32_t, std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_flowctrl(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_DTR(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_RTS(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_getbaud(std::int32_t) override { return 9600; }
    std::int32_t sio_GetWriteTimeouts(std::int32_t, std::int32_t* ms) override {
        *ms = 100;
        return 0;
    }
    std::int32_t sio_SetWriteTimeouts(std::int32_t, std::int32_t) override { return 0; }
    std::int32_t sio_write(std::int32_t, const std::uint8_t*, std::int32_t n) override { return n; }
    std::int32_t sio_read(std::int32_t, std::uint8_t* buf, std::int32_t len) override {
        // Hands out at most what is pending: with 256 ready and a len of 100, successive calls
        // give 100, 100, 56 and then 0.
        const std::int32_t n = pending < len ? pending : len;
        std::memset(buf, 0x5A, static_cast<std::size_t>(n));
        pending -= n;
        return n;
    }
};

void reportAllocs(benchmark::State& state, std::uint64_t allocs) {
    // A mean over the iterations, each being one receipt: 3000 allocations in 1000 iterations show
    // as 3.
    state.counters["allocs/tick"] =
        benchmark::Counter(static_cast<double>(allocs) / static_cast<double>(state.iterations()));
}

void BM_Receive(benchmark::State& state) {
    HandLoop loop;
    InstantLibrary lib;
    // Declared before the port object, which is given it by reference, so that it is destroyed
    // after it.
    HandTimer timer;
    cComm comm(loop, lib);
    comm.InitObject(timer);
    comm.OpenComm(1, 9600, 0, 0);
    const auto burst = static_cast<std::int32_t>(state.range(0));
    std::uint64_t allocs = 0;
    for (auto _ : state) {
        // Time moves 50 a receipt, by hand; the unsigned 32-bit count wraps round to a small value
        // after some 86 million iterations.
        loop.now += 50;
        // The two loads enclose the receipt alone, which keeps the allocations of GetData below
        // out of the figure.
        const auto before = gAllocs.load(std::memory_order_relaxed);
        lib.Ready(burst);
        allocs += gAllocs.load(std::memory_order_relaxed) - before;
        // Emptying at this mark leaves room for the next burst: at or below it at least 512 bytes
        // are free, and a burst is 256. A larger Arg needs a larger margin. The timer is paused so
        // that taking the data out costs nothing in the result.
        if (comm.DataLen() > cComm::kRecvBuffSize - 512) {
            state.PauseTiming();
            benchmark::DoNotOptimize(comm.GetData());
            state.ResumeTiming();
        }
    }
    reportAllocs(state, allocs);
}
BENCHMARK(BM_Receive)->Name("receive/burst256")->Arg(256);

void BM_PtyReceive(benchmark::State& state) {
    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        state.SkipWithError("openpty failed");
        return;
    }
    // Raw mode matters: in its default line mode the terminal would hold the bytes back until a
    // newline, which the burst doesn't contain, and echo them to the master.
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::setenv("TK52_PORTS", (std::string("1=") + name).c_str(), 1);
    {
        // The inner scope destroys the port object and the library before the variable is unset
        // and the descriptors are closed.
        HandLoop loop;
        QtSerialLibrary lib;
        HandTimer timer;
        cComm comm(loop, lib);
        comm.InitObject(timer);
        if (comm.OpenComm(1, 115200, 0, 0) != 0) {
            // No return here, so that the clean-up after the scope still runs.
            state.SkipWithError("open failed");
        } else {
            const std::size_t burst = static_cast<std::size_t>(state.range(0));
            const std::vector<std::uint8_t> bytes(burst, 0x5A);
            std::uint64_t allocs = 0;
            for (auto _ : state) {
                state.PauseTiming();
                [[maybe_unused]] const auto w = ::write(master, bytes.data(), burst);
                // This descriptor and the one the library opened are the same terminal, so polling
                // it shows that bytes have arrived without consuming them.
                pollfd p{slave, POLLIN, 0};
                ::poll(&p, 1, 1000);  // the pty hands bytes on asynchronously
                state.ResumeTiming();
                loop.now += 50;
                // Unlike in BM_Receive, the count takes in Qt's own event handling and reading.
                const auto before = gAllocs.load(std::memory_order_relaxed);
                // Qt sees the descriptor ready, reads, and notifies the port object.
                QCoreApplication::processEvents();
                allocs += gAllocs.load(std::memory_order_relaxed) - before;
                // Room for eight bursts of 256, since one pass of the event loop may also bring
                // bytes left from earlier iterations.
                if (comm.DataLen() > cComm::kRecvBuffSize - 2048) {
                    state.PauseTiming();
                    benchmark::DoNotOptimize(comm.GetData());
                    state.ResumeTiming();
                }
            }
            reportAllocs(state, allocs);
        }
    }
    ::unsetenv("TK52_PORTS");
    ::close(master);
    ::close(slave);
}
BENCHMARK(BM_PtyReceive)->Name("pty/burst256")->Arg(256);

void BM_GetComPortList(benchmark::State& state) {
    ::unsetenv("TK52_PORTS");
    QTemporaryDir dir;  // no "Ports" section: the default numbering
    // Must come before the library is made, as setPath doesn't affect QSettings objects that
    // already exist. The path is process-wide and stays set after this benchmark.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    HandLoop loop;
    QtSerialLibrary lib;
    cComm comm(loop, lib);
    std::vector<std::int32_t> list;
    std::int32_t count = 0;
    for (auto _ : state) count = comm.GetComPortList(list);
    state.counters["mapped"] = static_cast<double>(lib.Ports().size());
    // The result of the last call, not a sum over the iterations.
    state.counters["opened"] = count;
}
BENCHMARK(BM_GetComPortList)->Name("GetComPortList/default_map")->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tk52

int main(int argc, char** argv) {
    // Needed before the benchmarks run, because Qt's notifications and processEvents depend on the
    // application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows from argv, so whatever is left is a mistake and
    // ends the program with 1 before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
