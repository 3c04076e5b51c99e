#include "tk52/ui/CaretRest.h"

#include <QApplication>
#include <QEvent>

namespace tk52 {

CaretRest::CaretRest(int restMs) : flashMs_(QApplication::cursorFlashTime()) {
    timer_.setSingleShot(true);
    timer_.setInterval(restMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { rest(); });
    qApp->installEventFilter(this);
    timer_.start();
}

CaretRest::~CaretRest() {
    qApp->removeEventFilter(this);
    if (resting_) QApplication::setCursorFlashTime(flashMs_);
}

// A flash time of 0 is a caret that does not blink; a desktop that has
// blinking off has nothing to rest.
void CaretRest::rest() {
    if (resting_ || flashMs_ <= 0) return;
    resting_ = true;
    QApplication::setCursorFlashTime(0);
}

bool CaretRest::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
        case QEvent::InputMethod:
        case QEvent::FocusIn:
            if (resting_) {
                resting_ = false;
                QApplication::setCursorFlashTime(flashMs_);
            }
            timer_.start();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace tk52
