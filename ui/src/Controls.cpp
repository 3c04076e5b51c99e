#include "Controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QSignalBlocker>

namespace tk52 {
namespace {

// What a screen reader finds for the window's lists. Qt names a drop-down list
// by its current entry on Linux; the console's lists are named by what they
// hold (their accessible name), and their entry is their value.
class ListAccessible : public QAccessibleWidget {
  public:
    explicit ListAccessible(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return list()->currentText();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction() || action == pressAction())
            list()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

  private:
    QComboBox* list() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* ListAccessibleFactory(const QString& className, QObject* object) {
    // DropList has no meta-object of its own: it comes as a QComboBox.
    if (className == QLatin1String("QComboBox"))
        if (auto* list = dynamic_cast<DropList*>(object)) return new ListAccessible(list);
    return nullptr;
}

void InstallListAccessibleOnce() {
    static const bool installed = [] {
        QAccessible::installFactory(ListAccessibleFactory);
        return true;
    }();
    (void)installed;
}

// The line of an edit list. QComboBox selects the entry whose text equals the
// typed text when editing finishes (focus out, Enter); the console's edit list
// must not, so those two moments run with this line's signals blocked.
class EditLine : public QLineEdit {
  public:
    using QLineEdit::QLineEdit;

  protected:
    void focusOutEvent(QFocusEvent* e) override {
        const QSignalBlocker block(this);
        QLineEdit::focusOutEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            const QSignalBlocker block(this);
            QLineEdit::keyPressEvent(e);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

}  // namespace

DropList::DropList(QWidget* parent) : ReadableList(parent) {
    InstallListAccessibleOnce();
}

void DropList::focusOutEvent(QFocusEvent* e) {
    if (e->reason() != Qt::PopupFocusReason && onValidate) onValidate();
    QComboBox::focusOutEvent(e);
}

EditList::EditList(QWidget* parent) : DropList(parent) {
    setEditable(true);
    setLineEdit(new EditLine(this));
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);  // no inline completion: what is typed stays as typed
    connect(lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& t) { onTextEdited(t); });
}

void EditList::onTextEdited(const QString& text) {
    if (currentIndex() == -1) return;
    // Typing drops the selection but keeps the text and the caret.
    QLineEdit* line = lineEdit();
    const int caret = line->cursorPosition();
    setCurrentIndex(-1);
    line->setText(text);
    line->setCursorPosition(caret);
}

}  // namespace tk52
