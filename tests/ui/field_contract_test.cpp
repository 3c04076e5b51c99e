// The window's display fields (the host of its console core) against the
// contract table that the plain DisplayRecord passes too (tests/transactions).
#include <gtest/gtest.h>

#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/test/FakeSerialLibrary.h"
#include "tk52/test/FieldContract.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

class WindowFieldContract : public ::testing::TestWithParam<test::FieldRow> {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(sandbox.Valid());
    }
    test::SettingsSandbox sandbox;
    VirtualEventLoop loop;
    FakeSerialLibrary lib;  // no ports
};

TEST_P(WindowFieldContract, ReadsBackWhatTheRowSays) {
    frmMain win(loop, lib);
    DisplayFields& fields = win.Core().Host();
    test::ApplyWrites(fields, GetParam().writes);
    test::ExpectReads(fields, GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Rows, WindowFieldContract, ::testing::ValuesIn(test::kFieldRows),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tk52
