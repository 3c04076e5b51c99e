// The console's main window: the port panel, the device commands with their
// value fields and the traffic monitor. The window only binds its controls to
// the console core (ConsoleCore), which it hosts.
//
// Show() loads the core the first time (port object, port list, saved port
// and rate), then shows the window centred and active with the focus in the
// monitor. Closing the window unloads the core: the port is closed and the
// port and search objects are released.
#pragma once

#include <QWidget>
#include <memory>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/EventLoop.h"
#include "tk52/loop/SettingsStore.h"

class QCloseEvent;

namespace tk52 {

class SerialLibrary;
class TrendWindow;

class frmMain : public QWidget {
  public:
    // With the settings file (QtSettingsStore), or with `settings`, which must
    // outlive the window.
    frmMain(EventLoop& loop, SerialLibrary& lib, QWidget* parent = nullptr);
    frmMain(EventLoop& loop, SerialLibrary& lib, SettingsStore& settings,
            QWidget* parent = nullptr);
    ~frmMain() override;
    frmMain(const frmMain&) = delete;
    frmMain& operator=(const frmMain&) = delete;

    // First call: the load, then show, centre and activate. Later calls show
    // and activate.
    void Show();

    // The core the window binds its controls to.
    ConsoleCore& Core();
    // The trend window, once 曲线 has opened it; nullptr before.
    TrendWindow* Trend();

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace tk52
