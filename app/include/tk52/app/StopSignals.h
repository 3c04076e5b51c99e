// A desktop that logs out, or a service manager, ends the console with
// SIGTERM or SIGHUP, and Ctrl-C in the terminal it was started from with
// SIGINT. StopSignals turns those signals into a call on the event
// loop (a pipe written by the signal handler and watched by a socket
// notifier), so the console can end as it does on its close button: the port
// closed and its lock file removed.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tk52 {

class StopSignals : public QObject {
  public:
    // Installs the handlers for SIGTERM, SIGHUP and SIGINT; onStop runs on the event
    // loop, once for each signal received. One instance at a time.
    explicit StopSignals(std::function<void(int signal)> onStop, QObject* parent = nullptr);
    // Puts back the handlers that were there before.
    ~StopSignals() override;
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

  private:
    void readSignals();

    std::function<void(int)> onStop_;
    QSocketNotifier* notifier_ = nullptr;
};

// What the console does on a stop signal: every window is closed as by its
// close button (the main window closes its port on the way), and the event
// loop is told to end, should a window still be loading.
void CloseEveryWindow();

}  // namespace tk52
