#include "tk52/app/StopSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>

namespace tk52 {
namespace {

// The handler's end [1] and the event loop's end [0].
int gPipe[2] = {-1, -1};
struct sigaction gOldTerm {};
struct sigaction gOldHup {};
struct sigaction gOldInt {};

extern "C" void OnStopSignal(int sig) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    // Nothing to do if the pipe is full: a stop is already on its way.
    [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onStop, QObject* parent)
    : QObject(parent), onStop_(std::move(onStop)) {
    if (gPipe[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gPipe) != 0) {
        std::perror("tk52-console: cannot watch for SIGTERM, SIGHUP and SIGINT");
        return;
    }
    ::fcntl(gPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readSignals(); });

    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, &gOldTerm);
    sigaction(SIGHUP, &sa, &gOldHup);
    sigaction(SIGINT, &sa, &gOldInt);
}

StopSignals::~StopSignals() {
    if (!notifier_) return;
    sigaction(SIGTERM, &gOldTerm, nullptr);
    sigaction(SIGHUP, &gOldHup, nullptr);
    sigaction(SIGINT, &gOldInt, nullptr);
    delete notifier_;
    ::close(gPipe[0]);
    ::close(gPipe[1]);
    gPipe[0] = gPipe[1] = -1;
}

void CloseEveryWindow() {
    QApplication::closeAllWindows();
    QCoreApplication::quit();
}

void StopSignals::readSignals() {
    unsigned char byte = 0;
    while (::read(gPipe[0], &byte, 1) == 1)
        if (onStop_) onStop_(byte);
}

}  // namespace tk52
