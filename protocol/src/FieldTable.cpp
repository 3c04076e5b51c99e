#include "tk52/protocol/FieldTable.h"

namespace tk52 {

std::span<const FieldRow> FieldTable() {
    return kFieldTable;
}

const FieldRow* FieldNamed(std::string_view ctlName) {
    for (const FieldRow& row : kFieldTable)
        if (row.ctlName == ctlName) return &row;
    return nullptr;
}

std::string RangeText(const FieldRow& row, int value) {
    if (row.form != ReplyForm::Offset) return std::to_string(value);
    const int whole = (value < 0 ? -value : value) / 10;
    const int tenth = (value < 0 ? -value : value) % 10;
    return (value < 0 ? "-" : "") + std::to_string(whole) + "." + std::to_string(tenth);
}

}  // namespace tk52
