// The contract of the display fields as one table: each row a few writes and
// what must then be read back. tests/transactions runs it against the plain
// DisplayRecord, tests/ui against the real window's fields, so that the two
// can never drift apart.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "tk52/protocol/DisplayFields.h"

namespace tk52::test {

struct SetText {
    Field field;
    std::string text;
};
struct SetIndex {
    Field field;
    int index;
};
using FieldWrite = std::variant<SetText, SetIndex>;

// What a field reads back: its text and its selected index.
struct FieldRead {
    Field field;
    std::string text;
    int index;
};

struct FieldRow {
    const char* name;
    std::vector<FieldWrite> writes;
    std::vector<FieldRead> reads;
};

inline const std::vector<FieldRow> kFieldRows = {
    {"as_the_window_starts",
     {},
     {{Field::Slaveaddr, "0", -1},
      {Field::just1, "0", -1},
      {Field::just4, "0", -1},
      {Field::CH1, "", -1},
      {Field::fhGPRSaddr, "", -1},
      {Field::bt, "", -1},
      {Field::usart_stop, "", -1},
      {Field::usart_PS, "", -1},
      {Field::Array_type_CH1, "请选择", -1}}},
    {"text_field_keeps_its_text", {SetText{Field::CH1, "25.3"}}, {{Field::CH1, "25.3", -1}}},
    {"text_field_blanked_by_a_space",
     {SetText{Field::random_ID, " "}},
     {{Field::random_ID, " ", -1}}},
    {"text_field_has_no_index", {SetIndex{Field::NtcTemp, 2}}, {{Field::NtcTemp, "", -1}}},
    {"list_shows_the_selected_entry",
     {SetIndex{Field::usart_stop, 1}},
     {{Field::usart_stop, "1.5", 1}}},
    {"list_keeps_no_text_of_its_own",
     {SetIndex{Field::usart_PS, 2}, SetText{Field::usart_PS, "x"}},
     {{Field::usart_PS, "EVEN", 2}}},
    {"list_cleared_by_minus_one",
     {SetIndex{Field::usart_PS, 1}, SetIndex{Field::usart_PS, -1}},
     {{Field::usart_PS, "", -1}}},
    {"index_past_the_list_clears_it",
     {SetIndex{Field::bt, 3}, SetIndex{Field::bt, 12}},
     {{Field::bt, "", -1}}},
    {"baud_43000_becomes_9600", {SetIndex{Field::bt, 8}}, {{Field::bt, "9600", 5}}},
    {"baud_other_entries_stay",
     {SetIndex{Field::bt, 0}, SetIndex{Field::bt, 7}, SetIndex{Field::bt, 9},
      SetIndex{Field::bt, 11}},
     {{Field::bt, "115200", 11}}},
    {"baud_43000_after_another_entry",
     {SetIndex{Field::bt, 11}, SetIndex{Field::bt, 8}},
     {{Field::bt, "9600", 5}}},
    {"sensor_list_keeps_its_eighth_entry",
     {SetIndex{Field::Array_type_CH1, 8}},
     {{Field::Array_type_CH1, "PT100+B", 8}}},
    {"sensor_entry_shows_its_text",
     {SetIndex{Field::Array_type_CH1, 4}},
     {{Field::Array_type_CH1, "PT100+R", 4}}},
    {"sensor_text_leaves_no_selection",
     {SetIndex{Field::Array_type_CH1, 4}, SetText{Field::Array_type_CH1, "PT100+X"}},
     {{Field::Array_type_CH1, "PT100+X", -1}}},
    {"sensor_blanked_by_a_space",
     {SetIndex{Field::Array_type_CH1, 4}, SetText{Field::Array_type_CH1, " "}},
     {{Field::Array_type_CH1, " ", -1}}},
    {"sensor_cleared_empties_its_box",
     {SetIndex{Field::Array_type_CH1, 2}, SetIndex{Field::Array_type_CH1, -1}},
     {{Field::Array_type_CH1, "", -1}}},
    {"fields_are_apart",
     {SetText{Field::just2, "-1.5"}, SetIndex{Field::bt, 7}},
     {{Field::just1, "0", -1},
      {Field::just2, "-1.5", -1},
      {Field::bt, "38400", 7},
      {Field::usart_stop, "", -1}}},
};

inline void ApplyWrites(DisplayFields& fields, const std::vector<FieldWrite>& writes) {
    for (const FieldWrite& w : writes) {
        if (const auto* t = std::get_if<SetText>(&w))
            fields.SetText(t->field, t->text);
        else
            fields.SetListIndex(std::get<SetIndex>(w).field, std::get<SetIndex>(w).index);
    }
}

inline void ExpectReads(const DisplayFields& fields, const std::vector<FieldRead>& reads) {
    for (const FieldRead& r : reads) {
        SCOPED_TRACE(std::string(FieldName(r.field)));
        EXPECT_EQ(fields.Text(r.field), r.text);
        EXPECT_EQ(fields.ListIndex(r.field), r.index);
    }
}

inline void PrintTo(const FieldRow& row, std::ostream* os) {
    *os << row.name;
}

}  // namespace tk52::test
