// Names a list for a screen reader so that its entry stays readable. Over
// the accessibility bus a list with a name of its own shows that name and
// nothing else: no child, no text, not the entry ("COM3", "600") chosen in
// it. A list named by a label, as desktop toolkits do it, shows its entry as
// its name and the label through its "labelled by" relation.
#pragma once

#include <QComboBox>
#include <QString>

class QLabel;

namespace tk52 {

// A drop-down list that NameList can make readable.
class ReadableList : public QComboBox {
    Q_OBJECT
  public:
    using QComboBox::QComboBox;
};

// Makes `label` the buddy of `list`, or, without one, a hidden label with
// the text `name` beside it: the list's accessible name. Its entry is its
// accessible value and a read-only text, so a screen reader can read it. An
// editable list's edit field gets `name` as its own name. Call before the
// list is first asked for its accessible interface. Returns the label.
QLabel* NameList(ReadableList* list, const QString& name, QLabel* label = nullptr);

}  // namespace tk52
