// The console's main window: the port panel, the device commands with their
// value fields, the traffic monitor and the two timers. The window only binds
// its controls to the core (port object, transactions, device search).
//
// Show() loads the window the first time (port object, port list, saved port
// and rate), then shows it centred and active with the focus in the monitor.
// Closing the window unloads it: the port is closed and the port and search
// objects are released.
#pragma once

#include <QWidget>
#include <memory>

#include "tk52/loop/EventLoop.h"

class QCloseEvent;

namespace tk52 {

class SerialLibrary;

class frmMain : public QWidget {
  public:
    frmMain(EventLoop& loop, SerialLibrary& lib, QWidget* parent = nullptr);
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // First call: the load, then show, centre and activate. Later calls show
    // and activate.
    void Show();

    // The reply timer (disabled, 300 ms) and the port object's poll timer
    // (enabled, interval 0 until the port object sets its own).
    Timer& Timer1();
    Timer& timerPCComm();

    // Whether sent and received frames are logged; on from the load.
    bool AllowMonitor() const;
    // True between the load and the unload.
    bool Loaded() const;

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace tk52
