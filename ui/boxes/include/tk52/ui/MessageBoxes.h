// The window's message boxes: one OK button, modal, the program's own title
// unless one is given. Every box of the console goes through ShowBox, so that
// a test can take them in place of the screen (SetBoxPresenter).
#pragma once

#include <QString>
#include <functional>

namespace tk52 {

struct ShownBox {
    QString text;
    QString title;  // empty: the program's own ("TK52 调试软件" in its language)
    bool informationIcon = false;
};

// Shows the box and returns once the operator has dismissed it.
void ShowBox(const ShownBox& box);

// Who shows the boxes from now on; an empty function brings back the real
// ones. Returns the one before.
using BoxPresenter = std::function<void(const ShownBox&)>;
BoxPresenter SetBoxPresenter(BoxPresenter presenter);

}  // namespace tk52
