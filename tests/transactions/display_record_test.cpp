// The plain record of the display fields: the contract table (which the window
// passes too, see tests/ui), and the builder's inputs read from it.
#include <gtest/gtest.h>

#include "tk52/protocol/DisplayFields.h"
#include "tk52/test/FieldContract.h"

namespace tk52 {
namespace {

class DisplayRecordContract : public ::testing::TestWithParam<test::FieldRow> {};

TEST_P(DisplayRecordContract, ReadsBackWhatTheRowSays) {
    DisplayRecord record;
    test::ApplyWrites(record, GetParam().writes);
    test::ExpectReads(record, GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Rows, DisplayRecordContract, ::testing::ValuesIn(test::kFieldRows),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(DisplayRecord, ReadInputsAtTheStart) {
    const ConsoleInputs in = ReadInputs(DisplayRecord());
    EXPECT_EQ(in.Slaveaddr, "0");
    EXPECT_EQ(in.fhGPRSaddr, "");
    EXPECT_EQ(in.just4, "0");
    EXPECT_EQ(in.bt, -1);
    EXPECT_EQ(in.Array_type_CH1, -1);
}

TEST(DisplayRecord, ReadInputsTakesEveryInputField) {
    DisplayRecord r;
    r.SetText(Field::Slaveaddr, "7");
    r.SetText(Field::fhGPRSaddr, "12.5");
    r.SetText(Field::just1, "1");
    r.SetText(Field::just2, "2");
    r.SetText(Field::just3, "3");
    r.SetText(Field::just4, "-1");
    r.SetListIndex(Field::bt, 4);
    r.SetListIndex(Field::usart_stop, 2);
    r.SetListIndex(Field::usart_PS, 1);
    r.SetListIndex(Field::Array_type_CH1, 11);
    const ConsoleInputs in = ReadInputs(r);
    EXPECT_EQ(in.Slaveaddr, "7");
    EXPECT_EQ(in.fhGPRSaddr, "12.5");
    EXPECT_EQ(in.just1, "1");
    EXPECT_EQ(in.just2, "2");
    EXPECT_EQ(in.just3, "3");
    EXPECT_EQ(in.just4, "-1");
    EXPECT_EQ(in.bt, 4);
    EXPECT_EQ(in.usart_stop, 2);
    EXPECT_EQ(in.usart_PS, 1);
    EXPECT_EQ(in.Array_type_CH1, 11);
}

}  // namespace
}  // namespace tk52
