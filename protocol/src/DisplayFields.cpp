#include "tk52/protocol/DisplayFields.h"

#include "tk52/loop/Translate.h"
#include "tk52/protocol/Decode.h"
#include "tk52/protocol/Registers.h"

namespace tk52 {
namespace {

constexpr std::string_view kSensorPrompt =
    QT_TRANSLATE_NOOP("CoreText", "请选择");  // the sensor list before any choice

constexpr std::size_t slot(Field f) {
    return static_cast<std::size_t>(f);
}

}  // namespace

void DisplayFields::ShowValue(const FieldValue& v) {
    switch (v.form) {
        case ReplyForm::Temperature:
        case ReplyForm::Offset:
        case ReplyForm::Unsigned:
            SetText(v.field, ValueText(v));
            return;
        case ReplyForm::Index:
            // A code the list does not hold leaves it as it was.
            if (v.IsValue()) SetListIndex(v.field, v.number);
            return;
        case ReplyForm::Sensor:
            SetListIndex(v.field, v.IsValue() ? v.number : -1);
            if (!v.IsValue()) SetText(v.field, " ");
            return;
    }
}

int ListSize(Field f) {
    switch (f) {
        case Field::bt:
            return static_cast<int>(kDeviceBaudList.size());
        case Field::usart_stop:
            return static_cast<int>(kStopBitsList.size());
        case Field::usart_PS:
            return static_cast<int>(kParityList.size());
        case Field::Array_type_CH1:
            return static_cast<int>(kSensorTable.size());
        default:
            return 0;
    }
}

std::string ListItemText(Field f, int index) {
    if (index < 0 || index >= ListSize(f)) return {};
    const auto i = static_cast<std::size_t>(index);
    switch (f) {
        case Field::bt:
            return std::string(kDeviceBaudList[i]);
        case Field::usart_stop:
            return std::string(kStopBitsList[i]);
        case Field::usart_PS:
            return std::string(kParityList[i]);
        case Field::Array_type_CH1:
            return std::string(kSensorTable[i].text);
        default:
            return {};
    }
}

DisplayRecord::DisplayRecord() {
    index_.fill(-1);
    for (Field f : {Field::Slaveaddr, Field::just1, Field::just2, Field::just3, Field::just4})
        text_[slot(f)].assign(1, '0');
    text_[slot(Field::Array_type_CH1)] = std::string(kSensorPrompt);
}

std::string DisplayRecord::Text(Field f) const {
    if (!IsListField(f) || f == Field::Array_type_CH1) return text_[slot(f)];
    return ListItemText(f, index_[slot(f)]);
}

void DisplayRecord::SetText(Field f, const std::string& text) {
    if (!IsListField(f)) {
        text_[slot(f)] = text;
    } else if (f == Field::Array_type_CH1) {
        text_[slot(f)] = text;
        index_[slot(f)] = -1;
    }
}

int DisplayRecord::ListIndex(Field f) const {
    return IsListField(f) ? index_[slot(f)] : -1;
}

void DisplayRecord::SetListIndex(Field f, int index) {
    if (!IsListField(f)) return;
    if (index < 0 || index >= ListSize(f)) index = -1;
    if (f == Field::bt) index = ApplyBaudListRule(index);
    index_[slot(f)] = index;
    if (f == Field::Array_type_CH1) text_[slot(f)] = ListItemText(f, index);  // "" for none
}

ConsoleInputs ReadInputs(const DisplayFields& fields) {
    ConsoleInputs in;
    for (const auto& [field, member] : kInputTexts) in.*member = fields.Text(field);
    for (const auto& [field, member] : kInputLists) in.*member = fields.ListIndex(field);
    return in;
}

}  // namespace tk52
