#include "tk52/ui/ListName.h"

#include <QAccessible>
#include <algorithm>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>

namespace tk52 {
namespace {

constexpr const char* kReadableEntry = "tk52ReadableEntry";

// A list as a screen reader sees it: named by its label, its entry as its
// value and as a read-only text, and the action that opens it.
class ReadableListInterface final : public QAccessibleWidget, public QAccessibleTextInterface {
  public:
    explicit ReadableListInterface(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return Entry();
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction())
            List()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

    // The entry, read only.
    QString text(int start, int end) const override {
        const QString entry = Entry();
        if (end < 0 || end > entry.size()) end = static_cast<int>(entry.size());
        start = std::clamp(start, 0, end);
        return entry.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(Entry().size()); }
    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int offset) const override {
        const QString entry = Entry();
        if (offset < 0 || offset >= entry.size()) return {};
        const QFontMetrics fm(List()->font());
        const QRect area = rect();
        const int x = fm.horizontalAdvance(entry.left(offset));
        return QRect(area.left() + x, area.top(), fm.horizontalAdvance(entry.at(offset)),
                     area.height());
    }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* start, int* end) const override {
        *start = 0;
        *end = characterCount();
        return {};
    }

  private:
    QComboBox* List() const { return static_cast<QComboBox*>(widget()); }
    QString Entry() const {
        const QComboBox* list = List();
        return list->isEditable() && list->lineEdit() ? list->lineEdit()->text()
                                                      : list->currentText();
    }
};

QAccessibleInterface* ReadableListFactory(const QString& className, QObject* object) {
    if (className != QLatin1String(ReadableList::staticMetaObject.className()) ||
        !object->property(kReadableEntry).toBool())
        return nullptr;
    return new ReadableListInterface(static_cast<QComboBox*>(object));
}

}  // namespace

QLabel* NameList(ReadableList* list, const QString& name, QLabel* label) {
    static const bool installed = [] {
        QAccessible::installFactory(ReadableListFactory);
        return true;
    }();
    (void)installed;
    list->setProperty(kReadableEntry, true);
    // An interface made for the list before (while it was built) goes; the
    // next query makes the readable one.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(list);
    if (made && !dynamic_cast<ReadableListInterface*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    if (!label) {
        label = new QLabel(name, list->parentWidget());
        label->hide();
    }
    label->setBuddy(list);
    list->setAccessibleName(QString());
    if (QLineEdit* edit = list->lineEdit()) edit->setAccessibleName(name);
    return label;
}

}  // namespace tk52
