// The window's message boxes taken for the test instead of the screen, for
// as long as the recorder lives.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "tk52/test/Box.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/MessageBoxes.h"

namespace tk52::test {

class BoxRecorder {
  public:
    BoxRecorder()
        : before_((EnsureApp(), SetBoxPresenter([this](const ShownBox& b) {
              boxes.push_back({b.text.toStdString(), b.title.toStdString(), b.informationIcon});
              if (auto hook = onBox) hook(boxes.back());
          }))) {}
    ~BoxRecorder() { SetBoxPresenter(std::move(before_)); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<Box> boxes;
    // Runs while a box is "open", before it is dismissed.
    std::function<void(const Box&)> onBox;

  private:
    BoxPresenter before_;
};

}  // namespace tk52::test
