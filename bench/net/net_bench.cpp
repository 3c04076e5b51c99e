// One read and 100 reads through the request/reply client, in real time, to
// the simulated module at 9600 bit/s over each kind of port, in one run:
//   pty        tk52-sim on a pseudo-terminal (Qt serial library)
//   tcp-sim    tk52-sim --tcp on 127.0.0.1 (tcp://)
//   ser2net    ser2net's raw TCP port in front of tk52-sim's pseudo-terminal (tcp://)
//   rfc2217    ser2net's RFC 2217 port in front of another one (rfc2217://)
//   ser2net-nodelay  as ser2net, with ser2net's wait of two characters
//              before it forwards what the line sent ("chardelay") turned off
//   ser2net-nodelay-nonagle  as ser2net-nodelay, and ser2net's socket sends
//              each piece at once (tcp(nodelay): no Nagle's algorithm)
// A read is "CH1..CH4" (01 03 00 28 00 04, an answer of 13 characters),
// timed from the submit to its answer. The module's own time (21 characters
// at 9600 bit/s and its 3 ms turnaround, 24.9 ms) is the same on every
// port; the difference to the pty is what the network port adds.
//
// ser2net must be installed; the benchmark starts its own on free ports.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tk52/core/Client.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/serial/ConsoleSerialLibrary.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/test/QtApp.h"

extern char** environ;

namespace {

using tk52::sim::SimProgram;

// A port of 127.0.0.1 free a moment ago.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

bool Listening(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(s);
    return ok;
}

struct Servers {
    SimProgram pty{TK52_SIM_PROGRAM}, tcp{TK52_SIM_PROGRAM}, behindRaw{TK52_SIM_PROGRAM},
        behindRfc{TK52_SIM_PROGRAM}, behindNoDelay{TK52_SIM_PROGRAM},
        behindNoNagle{TK52_SIM_PROGRAM};
    pid_t ser2net = -1;
    int rawPort = 0, rfcPort = 0, noDelayPort = 0, noNaglePort = 0;
    std::string config;

    std::string Start() {
        const std::vector<std::string> quiet = {"--no-drift"};
        for (SimProgram* p : {&pty, &behindRaw, &behindRfc, &behindNoDelay, &behindNoNagle})
            if (std::string e = p->Start(quiet); !e.empty()) return e;
        if (std::string e = tcp.Start({"--no-drift", "--tcp", "127.0.0.1:0"}); !e.empty()) return e;
        rawPort = FreePort();
        rfcPort = FreePort();
        noDelayPort = FreePort();
        noNaglePort = FreePort();
        config = pty.Dir() + "/ser2net.yaml";
        std::ofstream(config) << "connection: &raw\n  accepter: tcp,127.0.0.1," << rawPort
                              << "\n  connector: serialdev," << behindRaw.Link()
                              << ",9600n81,local\nconnection: &rfc\n  accepter: "
                                 "telnet(rfc2217),tcp,127.0.0.1,"
                              << rfcPort << "\n  connector: serialdev," << behindRfc.Link()
                              << ",9600n81,local\nconnection: &nodelay\n  accepter: tcp,127.0.0.1,"
                              << noDelayPort << "\n  connector: serialdev," << behindNoDelay.Link()
                              << ",9600n81,local\n  options:\n    chardelay: false\n"
                              << "connection: &nonagle\n  accepter: tcp(nodelay),127.0.0.1,"
                              << noNaglePort << "\n  connector: serialdev," << behindNoNagle.Link()
                              << ",9600n81,local\n  options:\n    chardelay: false\n";
        std::vector<std::string> argv = {"ser2net", "-n", "-d", "-c", config};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", 1, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", 1, 0);
        const int r = posix_spawnp(&ser2net, "ser2net", &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (r != 0) return "cannot start ser2net (scripts/install-deps.sh installs it)";
        auto all = [this] {
            return Listening(rawPort) && Listening(rfcPort) && Listening(noDelayPort) &&
                   Listening(noNaglePort);
        };
        for (int i = 0; i < 100 && !all(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!all()) return "ser2net did not listen";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return {};
    }
    ~Servers() {
        if (ser2net > 0) {
            kill(ser2net, SIGTERM);
            waitpid(ser2net, nullptr, 0);
        }
    }
};

Servers* gServers = nullptr;

struct Port {
    const char* name;
    std::int32_t number;
};
constexpr Port kPorts[] = {
    {"pty", 1},     {"tcp-sim", 2},         {"ser2net", 3},
    {"rfc2217", 4}, {"ser2net-nodelay", 5}, {"ser2net-nodelay-nonagle", 6}};

void BM_Reads(benchmark::State& state) {
    const Port& port = kPorts[state.range(0)];
    const int reads = static_cast<int>(state.range(1));
    tk52::QtCoreEventLoop loop;
    tk52::ConsoleSerialLibrary lib(tk52::ConsoleSerialLibrary::PortMap{
        {1, gServers->pty.Link()},
        {2, gServers->tcp.Path()},
        {3, "tcp://127.0.0.1:" + std::to_string(gServers->rawPort)},
        {4, "rfc2217://127.0.0.1:" + std::to_string(gServers->rfcPort)},
        {5, "tcp://127.0.0.1:" + std::to_string(gServers->noDelayPort)},
        {6, "tcp://127.0.0.1:" + std::to_string(gServers->noNaglePort)}});
    if (lib.sio_open(port.number) != 0 || lib.sio_ioctl(port.number, 12, 3) != 0) {
        state.SkipWithError("the port did not open");
        return;
    }
    tk52::Client client(loop, lib);
    client.Attach(port.number, 9600);
    const tk52::ByteArray request = {0x01, 0x03, 0x00, 0x28, 0x00, 0x04};
    tk52::test::RunFor(100);

    double totalMs = 0;
    int answered = 0, exchanges = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        int done = 0;
        for (int i = 0; i < reads; ++i) {
            bool ended = false;
            client.Submit(request, [&](const tk52::Exchange& ex) {
                ended = true;
                if (ex.Answered())
                    ++answered;
                else if (std::getenv("TK52_BENCH_VERBOSE") != nullptr)
                    std::fprintf(stderr, "%s: outcome %d, written %d, reply %s\n", port.name,
                                 static_cast<int>(ex.outcome), static_cast<int>(ex.written),
                                 tk52::GetHEXString(ex.reply).c_str());
            });
            tk52::test::RunUntil([&] { return ended; }, 5000);
            ++done;
        }
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        totalMs += ms;
        exchanges += done;
    }
    client.Detach();
    lib.sio_close(port.number);
    state.SetLabel(port.name);
    state.counters["ms_per_exchange"] = totalMs / exchanges;
    state.counters["answered"] = answered;
    state.counters["exchanges"] = exchanges;
}

}  // namespace

BENCHMARK(BM_Reads)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {1, 100}})
    ->ArgNames({"port", "reads"})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    tk52::test::EnsureApp();
    Servers servers;
    if (const std::string e = servers.Start(); !e.empty()) {
        std::fprintf(stderr, "tk52_net_bench: %s\n", e.c_str());
        return 1;
    }
    gServers = &servers;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    gServers = nullptr;
    return 0;
}
