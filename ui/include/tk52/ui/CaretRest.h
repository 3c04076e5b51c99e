// The text caret blinks while the operator works and stands still after a
// while without a key or a click, as desktops do: a console left alone is
// then not woken twice a second to blink a caret nobody looks at.
#pragma once

#include <QObject>
#include <QTimer>

class QEvent;

namespace tk52 {

class CaretRest : public QObject {
  public:
    static constexpr int kRestMs = 10'000;

    // From now on for the whole application; `restMs` without input before
    // the caret stands still. The desktop's blink rate is kept for when it
    // blinks again, and put back at the end.
    explicit CaretRest(int restMs = kRestMs);
    ~CaretRest() override;

    bool Resting() const { return resting_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rest();

    int flashMs_;
    bool resting_ = false;
    QTimer timer_;
};

}  // namespace tk52
