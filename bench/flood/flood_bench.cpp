// The console's memory under a flood: a pseudo-terminal whose far end writes
// as fast as a set rate allows (1 MB/s by default) for a set time (60 s), read
// by the program's own receive stack (Qt event loop, Qt serial library, port
// object reading on the ready-read notification, frames taken at each OnComm
// as the device search takes them). Prints the resident memory every few seconds, what the library
// discarded, and whether a reply written once the flood has stopped comes back
// as one frame of its own.
//
//   tk52_flood_bench [seconds] [bytes per second]
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/serial/cComm.h"

namespace {

long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

void RunFor(
    int ms, const std::function<bool()>& done = [] { return false; }) {
    QTimer wake;
    wake.start(10);
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    const long rate = argc > 2 ? std::atol(argv[2]) : 1'000'000;
    QCoreApplication app(argc, argv);

    int master = -1, slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 1;
    }
    termios t{};
    ::tcgetattr(slave, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(slave, TCSANOW, &t);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::setenv("TK52_PORTS", (std::string("1=") + name).c_str(), 1);

    tk52::QtCoreEventLoop loop;
    tk52::QtSerialLibrary lib;
    auto silence = loop.CreateTimer();
    tk52::cComm comm(loop, lib);
    comm.InitObject(*silence);
    if (comm.OpenComm(1, 115200, 0, 0) != 0) {
        std::fprintf(stderr, "cannot open %s\n", name);
        return 1;
    }
    std::vector<tk52::ByteArray> frames;
    std::size_t framed = 0;
    auto conn = comm.OnComm.connect([&] {
        frames.push_back(comm.GetData());
        framed += frames.back().size();
        if (frames.size() > 4) frames.erase(frames.begin());
    });

    // The far end: slices of rate/100 bytes every 10 ms, what the system takes.
    std::atomic<bool> flooding{true};
    std::atomic<long long> written{0};
    std::thread writer([&] {
        const std::vector<unsigned char> slice(static_cast<std::size_t>(rate / 100), 0x55);
        auto next = std::chrono::steady_clock::now();
        while (flooding) {
            const auto n = ::write(master, slice.data(), slice.size());
            if (n > 0) written += n;
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    });

    const long rssStart = RssKb();
    std::printf("flood of %ld bytes/s for %d s on %s\n", rate, seconds, name);
    std::printf("%6s %12s %12s %14s\n", "s", "RSS (kB)", "written (MB)", "discarded (MB)");
    long rssMax = rssStart;
    for (int s = 0; s < seconds; s += 5) {
        RunFor(5000);
        const long rss = RssKb();
        if (rss > rssMax) rssMax = rss;
        std::printf("%6d %12ld %12.1f %14.1f\n", s + 5, rss, static_cast<double>(written) / 1e6,
                    static_cast<double>(lib.Discarded(1)) / 1e6);
        std::fflush(stdout);
    }
    flooding = false;
    writer.join();

    // The flood is over: what is left drains, then a reply comes on its own.
    RunFor(1000);
    const tk52::ByteArray reply = tk52::BuildFrame("01 03 02 00 FD").value();
    const std::size_t before = frames.size() + framed;
    ::write(master, reply.data(), reply.size());
    RunFor(2000, [&] { return frames.size() + framed != before; });
    const bool answered = !frames.empty() && frames.back() == reply;
    std::printf(
        "RSS start %ld kB, max %ld kB, end %ld kB; written %.1f MB, discarded %.1f MB, "
        "framed %.1f MB\n",
        rssStart, rssMax, RssKb(), static_cast<double>(written) / 1e6,
        static_cast<double>(lib.Discarded(1)) / 1e6, static_cast<double>(framed) / 1e6);
    std::printf("reply after the flood: %s\n", answered ? "one frame, as sent" : "NOT RECEIVED");
    comm.CloseComm();
    ::close(master);
    ::close(slave);
    return answered ? 0 : 1;
}
