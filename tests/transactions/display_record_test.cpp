#include <gtest/gtest.h>

#include "tk52/protocol/DisplayFields.h"

namespace tk52 {
namespace {

TEST(DisplayRecord, StartsAsTheWindowStarts) {
    DisplayRecord r;
    EXPECT_EQ(r.Text(Field::Slaveaddr), "0");
    for (Field f : {Field::just1, Field::just2, Field::just3, Field::just4})
        EXPECT_EQ(r.Text(f), "0");
    for (Field f : {Field::CH1, Field::NtcTemp, Field::fhGPRSaddr, Field::random_ID})
        EXPECT_EQ(r.Text(f), "");
    for (Field f : {Field::bt, Field::usart_stop, Field::usart_PS, Field::Array_type_CH1})
        EXPECT_EQ(r.ListIndex(f), -1);
    EXPECT_EQ(r.Text(Field::Array_type_CH1), "请选择");

    const ConsoleInputs in = ReadInputs(r);
    EXPECT_EQ(in.Slaveaddr, "0");
    EXPECT_EQ(in.just4, "0");
    EXPECT_EQ(in.bt, -1);
    EXPECT_EQ(in.Array_type_CH1, -1);
}

TEST(DisplayRecord, BaudListNeverKeeps43000) {
    DisplayRecord r;
    r.SetListIndex(Field::bt, 8);
    EXPECT_EQ(r.ListIndex(Field::bt), 5);
    EXPECT_EQ(r.Text(Field::bt), "9600");
    r.SetListIndex(Field::bt, 11);
    EXPECT_EQ(r.Text(Field::bt), "115200");
    // the other lists have no such rule
    r.SetListIndex(Field::Array_type_CH1, 8);
    EXPECT_EQ(r.ListIndex(Field::Array_type_CH1), 8);
}

TEST(DisplayRecord, IndexOutsideTheListSelectsNothing) {
    DisplayRecord r;
    r.SetListIndex(Field::usart_PS, 1);
    r.SetListIndex(Field::usart_PS, 3);
    EXPECT_EQ(r.ListIndex(Field::usart_PS), -1);
    EXPECT_EQ(r.Text(Field::usart_PS), "");
}

TEST(DisplayRecord, SensorListEditTextFollowsChoiceAndTypingDropsIt) {
    DisplayRecord r;
    r.SetListIndex(Field::Array_type_CH1, 2);
    EXPECT_EQ(r.Text(Field::Array_type_CH1), "PT100+K");
    r.SetText(Field::Array_type_CH1, "PT100+X");
    EXPECT_EQ(r.ListIndex(Field::Array_type_CH1), -1);
    EXPECT_EQ(r.Text(Field::Array_type_CH1), "PT100+X");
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
