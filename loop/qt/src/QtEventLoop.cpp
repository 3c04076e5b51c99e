#include "tk52/loop/QtEventLoop.h"

#include <QApplication>
#include <QMessageBox>

namespace tk52 {

void QtEventLoop::MsgBox(const std::string& text, const std::string& title, MsgIcon icon) {
    QMessageBox box(icon == MsgIcon::Information ? QMessageBox::Information : QMessageBox::NoIcon,
                    titleOrDefault(title), shown(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

}  // namespace tk52
