// The main window's display fields as the transactions see them: the request
// builder's inputs are read from them and the reply decoder writes them.
//
// The window implements this over its controls; tests and tools use the plain
// DisplayRecord below.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "tk52/protocol/Fields.h"
#include "tk52/protocol/Requests.h"

namespace tk52 {

struct FieldValue;

class DisplayFields {
  public:
    virtual ~DisplayFields() = default;

    // Text fields: their text. Lists: the text shown in the list's box, that
    // is the edit text of `Array_type_CH1` and the selected entry's text of the
    // other lists ("" when nothing is selected).
    virtual std::string Text(Field f) const = 0;
    // Text fields: sets the text. `Array_type_CH1`: sets its edit text, which
    // (as when the operator types) leaves the list without a selection. The
    // other lists have no text of their own and ignore it.
    virtual void SetText(Field f, const std::string& text) = 0;

    // Lists: the selected index, -1 for none. Text fields: -1.
    virtual int ListIndex(Field f) const = 0;
    // Lists: selects `index` (-1 clears the selection; an index outside the
    // list clears it too). `bt` applies the baud-list rule, so 8 becomes 5.
    // Selecting an entry of `Array_type_CH1` puts its text into the edit box;
    // clearing its selection empties the edit box.
    // Text fields ignore it.
    virtual void SetListIndex(Field f, int index) = 0;

    // A decoded value into its field, as the transactions show an answer.
    // This plain form writes a text field the console's text for it
    // (ValueText: "25.3", "错误", "14972") and selects a list's position (a
    // code the list does not hold leaves the list as it was, and empties the
    // sensor list's edit box). The window makes the text itself.
    virtual void ShowValue(const FieldValue& v);
};

// Number of entries of a list field (0 for a text field).
int ListSize(Field f);

// Text of entry `index` of a list field; "" when there is no such entry.
std::string ListItemText(Field f, int index);

// A plain record of the display fields, starting as the window starts:
// `Slaveaddr` and `just1`..`just4` hold "0", the other text fields are empty,
// no list has a selection and `Array_type_CH1` shows "请选择".
class DisplayRecord : public DisplayFields {
  public:
    DisplayRecord();

    std::string Text(Field f) const override;
    void SetText(Field f, const std::string& text) override;
    int ListIndex(Field f) const override;
    void SetListIndex(Field f, int index) override;

  private:
    static constexpr std::size_t kFieldCount = static_cast<std::size_t>(Field::Array_type_CH1) + 1;
    std::array<std::string, kFieldCount> text_;  // text fields, and the edit text of Array_type_CH1
    std::array<int, kFieldCount> index_;         // lists
};

// The builder's inputs, read from the fields at the moment of a click.
ConsoleInputs ReadInputs(const DisplayFields& fields);

}  // namespace tk52
