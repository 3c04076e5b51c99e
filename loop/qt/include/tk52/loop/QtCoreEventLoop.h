// The event-loop contract on Qt Core: QTimer, processEvents and a monotonic
// clock. Needs a QCoreApplication. A message box has no window to show in, so
// its text goes to standard error ("title: text") and the call returns at
// once; QtEventLoop shows real ones.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>
#include <string>

#include "tk52/loop/EventLoop.h"

namespace tk52 {

class QtCoreEventLoop : public EventLoop {
  public:
    QtCoreEventLoop();

    std::unique_ptr<Timer> CreateTimer() override;
    void DoEvents() override;
    void MsgBox(const std::string& text, const std::string& title, MsgIcon icon) override;
    std::uint32_t GetTickCount() override;

    // Title of message boxes that have none of their own.
    void setApplicationTitle(const QString& title) { appTitle_ = title; }
    // How the texts and titles of message boxes reach the screen (the
    // interface's language); as they are when unset.
    void setTextTranslator(std::function<QString(const std::string&)> translate) {
        translate_ = std::move(translate);
    }

  protected:
    QString titleOrDefault(const std::string& title) const {
        return title.empty() ? appTitle_ : shown(title);
    }
    QString shown(const std::string& text) const {
        return translate_ ? translate_(text) : QString::fromStdString(text);
    }

  private:
    QElapsedTimer clock_;
    QString appTitle_;
    std::function<QString(const std::string&)> translate_;
};

}  // namespace tk52
