// tk52-sim: a simulated TK52 module on a pseudo-terminal or a serial device.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "Options.h"
#include "Serve.h"

namespace {

volatile std::sig_atomic_t gStop = 0;

extern "C" void OnStopSignal(int) {
    gStop = 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const auto parsed = tk52::sim::ParseOptions(args);
    if (!parsed.ok) {
        std::fprintf(stderr, "tk52-sim: %s\n\n%s", parsed.error.c_str(),
                     tk52::sim::UsageText().c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(tk52::sim::UsageText().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::puts("tk52-sim " TK52_VERSION);
        return 0;
    }

    // The stop signals are held back except while the server waits, so a
    // stop is never missed between its check and its wait.
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(sig, &sa, nullptr);
        sigaddset(&stopSignals, sig);
    }
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t waitMask;
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigdelset(&waitMask, sig);

    return tk52::sim::Serve(parsed.options, &gStop, waitMask);
}
