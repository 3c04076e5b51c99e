// tk52-gateway FILE | --check FILE: the plant's TK52 modules into an MQTT broker.
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>

#include "tk52/gateway/Config.h"
#include "tk52/gateway/Gateway.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/serial/ConsoleSerialLibrary.h"
#include "tk52/serial/QtSerialLibrary.h"

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitConfig = 78;    // EX_CONFIG: the file is wrong, nothing started
constexpr int kExitCantCreat = 73;  // EX_CANTCREAT: the journal cannot be made

const char* const kUsage =
    "Usage: tk52-gateway FILE\n"
    "       tk52-gateway --check FILE\n"
    "Reads the TK52 modules of the lines that FILE (TOML) names and publishes\n"
    "their readings to an MQTT broker, through a journal on disk that keeps them\n"
    "while the broker cannot be reached. --check only checks FILE: every mistake\n"
    "is named by its line and key (exit status 78), and nothing is started.\n"
    "  --check FILE   check FILE only\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "See tk52-gateway(1).\n";

// The handler writes to [1] and the notifier in main watches [0]. It is global because a signal
// handler gets no pointer to the program's objects.
int gStopPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write are allowed, so it just
// leaves a byte in the socket and the event loop does the quitting.
extern "C" void OnStop(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(gStopPipe[1], &byte, 1);
}

bool Report(const std::string& path, const tk52::gateway::LoadedConfig& loaded) {
    for (const auto& e : loaded.errors) std::cerr << tk52::gateway::FormatError(path, e) << "\n";
    return loaded.ok();
}

// The serial library of a line: a device path or a device server's URL
// (tcp://, rfc2217://) as given, COMn through the console's port map.
tk52::gateway::Gateway::LinePort PortOf(const tk52::gateway::LineConfig& line) {
    tk52::gateway::Gateway::LinePort p;
    // "COM3" gives port 3 in the Qt library; "/dev/ttyUSB0" goes into a map under key 1 and is
    // then opened as port 1.
    if (line.port.rfind("COM", 0) == 0) {
        p.lib = std::make_unique<tk52::QtSerialLibrary>();
        p.port = std::stoi(line.port.substr(3));
    } else {
        // Key 1 can serve for several lines at once, because each call builds a library with its
        // own map.
        p.lib = std::make_unique<tk52::ConsoleSerialLibrary>(tk52::ConsoleSerialLibrary::PortMap{{1, line.port}});
        p.port = 1;
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "tk52-gateway " << TK52_VERSION << "\n";
        return 0;
    }
    const bool check = args.size() == 2 && args[0] == "--check";
    // A lone argument with a leading dash counts as an unknown option, so "--check" without a file
    // ends here too; a file named "-x" has to be given as "./-x".
    if (!check && (args.size() != 1 || args[0].rfind("-", 0) == 0)) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    const std::string path = args.back();
    const tk52::gateway::LoadedConfig loaded = tk52::gateway::LoadConfig(path);
    if (!Report(path, loaded)) return kExitConfig;
    const tk52::gateway::Config& config = loaded.config;
    if (check) {
        std::cout << path << ": good: " << tk52::gateway::Count(config.lines.size(), "line") << ", "
                  << tk52::gateway::Count(config.ModuleCount(), "module") << ", broker " << config.broker.host << ":" << config.broker.Port()
                  << (config.broker.Tls() ? " (TLS)" : "") << ", topics under " << config.broker.prefix << "/"
                  << config.name << "/\n";
        return 0;
    }

    QCoreApplication app(argc, argv);
    // The pair has to exist before the handlers are installed, as OnStop writes to it without
    // checking.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gStopPipe) != 0) {
        std::perror("tk52-gateway: cannot watch for SIGTERM");
        return 1;
    }
    QSocketNotifier stopNotifier(gStopPipe[0], QSocketNotifier::Read);
    // The byte is never read. A signal that comes while the gateway is still starting leaves it
    // waiting in the socket, so exec() finds it and the stop is not lost.
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    struct sigaction sa {};
    sa.sa_handler = OnStop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Writing to a connection the peer has closed then fails with EPIPE instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    tk52::QtCoreEventLoop loop;
    const auto log = [](const std::string& line) { std::cerr << line << std::endl; };
    // The fourth argument queues a function on the thread of app, whichever thread calls it. The
    // gateway is declared after app and loop, so it is destroyed before them.
    tk52::gateway::Gateway gateway(
        config, loop, PortOf,
        [&app](std::function<void()> fn) { QMetaObject::invokeMethod(&app, std::move(fn), Qt::QueuedConnection); },
        log);
    if (const std::string why = gateway.Start(); !why.empty()) {
        std::cerr << "tk52-gateway: " << why << "\n";
        // The exit status hangs on the wording: a reason that contains "journal" gives 73, any
        // other 78. Keep that word when changing such messages.
        return why.find("journal") != std::string::npos ? kExitCantCreat : kExitConfig;
    }
    const int rc = QCoreApplication::exec();
    log("stopping");
    gateway.Stop();
    return rc;
}
