// Small Qt widget subclasses that give the window's lists the events the
// console's handlers need: Validate when the focus is about to leave a list,
// and an edit list whose typed text never selects an entry by itself.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <functional>

#include "tk52/ui/ListName.h"

class QFocusEvent;
class QKeyEvent;

namespace tk52 {

// A drop-down list. onValidate runs when the keyboard focus leaves the list
// for another control (not when its own drop-down opens).
class DropList : public ReadableList {
  public:
    explicit DropList(QWidget* parent = nullptr);
    std::function<void()> onValidate;

  protected:
    void focusOutEvent(QFocusEvent* e) override;
};

// A drop-down list whose text can also be typed. An entry is selected only
// when the operator picks it from the list (or code sets the index): typing,
// even the exact text of an entry, leaves the list without a selection.
class EditList : public DropList {
  public:
    explicit EditList(QWidget* parent = nullptr);

  private:
    void onTextEdited(const QString& text);
};

}  // namespace tk52
