#include "tk52/ui/MessageBoxes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <utility>

namespace tk52 {
namespace {

BoxPresenter& Presenter() {
    static BoxPresenter presenter;
    return presenter;
}

}  // namespace

void ShowBox(const ShownBox& box) {
    if (const BoxPresenter& p = Presenter()) {
        p(box);
        return;
    }
    const QString title = box.title.isEmpty()
                              ? QCoreApplication::translate("MainWindow", "TK52 调试软件")
                              : box.title;
    QMessageBox shown(box.informationIcon ? QMessageBox::Information : QMessageBox::NoIcon, title,
                      box.text, QMessageBox::Ok, QApplication::activeWindow());
    shown.exec();
}

BoxPresenter SetBoxPresenter(BoxPresenter presenter) {
    return std::exchange(Presenter(), std::move(presenter));
}

}  // namespace tk52
