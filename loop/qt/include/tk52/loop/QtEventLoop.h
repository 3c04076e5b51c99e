// The event-loop contract on Qt Widgets: QtCoreEventLoop with modal
// QMessageBox message boxes. Needs a QApplication.
#pragma once

#include "tk52/loop/QtCoreEventLoop.h"

namespace tk52 {

class QtEventLoop : public QtCoreEventLoop {
  public:
    void MsgBox(const std::string& text, const std::string& title, MsgIcon icon) override;
};

}  // namespace tk52
