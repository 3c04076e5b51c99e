#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "Options.h"

namespace tk52::sim {
namespace {

TEST(SimOptions, DefaultsAreAFactoryModuleOnANewPty) {
    const auto p = ParseOptions({});
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.options.link.empty());
    EXPECT_TRUE(p.options.device.empty());
    EXPECT_EQ(p.options.module.address, 1);
    EXPECT_EQ(p.options.module.baudIndex, 5);
    EXPECT_EQ(p.options.module.stopIndex, 0);
    EXPECT_EQ(p.options.module.parityIndex, 0);
    EXPECT_TRUE(p.options.module.drift);
    EXPECT_FALSE(p.options.log);
}

TEST(SimOptions, EveryOptionLandsInTheModuleItDescribes) {
    const auto p = ParseOptions({"--link",        "/tmp/x",
                                 "--address",     "247",
                                 "--baud",        "115200",
                                 "--stop",        "1.5",
                                 "--parity",      "even",
                                 "--id",          "65535",
                                 "--temps",       "25.3,-5.1,0.05,300",
                                 "--module-temp", "-12",
                                 "--swing",       "2.5",
                                 "--open",        "2",
                                 "--open",        "4",
                                 "--late",        "600",
                                 "--no-drift",    "--log",
                                 "--refuse-writes", "--twice"});
    ASSERT_TRUE(p.ok) << p.error;
    const auto& m = p.options.module;
    EXPECT_EQ(p.options.link, "/tmp/x");
    EXPECT_EQ(m.address, 247);
    EXPECT_EQ(m.baudIndex, 11);
    EXPECT_EQ(m.stopIndex, 1);
    EXPECT_EQ(m.parityIndex, 2);
    EXPECT_EQ(m.hardwareId, 65535);
    EXPECT_EQ(m.channelTenths, (std::array<std::int16_t, 4>{253, -51, 1, 3000}));
    EXPECT_EQ(m.moduleTempTenths, -120);
    EXPECT_EQ(m.swingTenths, 25);
    EXPECT_EQ(m.channelOpen, (std::array<bool, 4>{false, true, false, true}));
    EXPECT_FALSE(m.drift);
    EXPECT_TRUE(m.refusesWrites);
    EXPECT_TRUE(p.options.log);
    EXPECT_EQ(p.options.lateMs, 600);
    EXPECT_TRUE(p.options.twice);
    EXPECT_FALSE(ParseOptions({}).options.module.refusesWrites);
    EXPECT_EQ(ParseOptions({}).options.lateMs, 0);
    EXPECT_FALSE(ParseOptions({}).options.twice);
}

TEST(SimOptions, SeveralAddressesServeOneModuleEachWithItsOwnId) {
    struct Case {
        std::vector<std::string> args;
        std::vector<int> addresses;
        std::vector<int> ids;
    };
    for (const Case& c : std::vector<Case>{
             {{}, {1}, {14972}},
             {{"--address", "1,2,7"}, {1, 2, 7}, {14972, 14973, 14974}},
             {{"--address", "7,2", "--id", "100"}, {7, 2}, {100, 101}},
             {{"--address", "3,4,5", "--id", "9,4"}, {3, 4, 5}, {9, 4, 5}},
             {{"--address", "3,4", "--id", "65535"}, {3, 4}, {65535, 0}},
             // IDs stay unique on the line: 6 is taken, so the third takes 7.
             {{"--address", "1,2,3", "--id", "6,5"}, {1, 2, 3}, {6, 5, 7}},
             {{"--address", "1,2,3,4", "--id", "2,0"}, {1, 2, 3, 4}, {2, 0, 1, 3}},
             {{"--address", "1,2,3", "--id", "65534,65535"}, {1, 2, 3}, {65534, 65535, 0}},
         }) {
        const auto p = ParseOptions(c.args);
        ASSERT_TRUE(p.ok) << p.error;
        const auto configs = ModuleConfigs(p.options);
        std::vector<int> addresses, ids;
        std::vector<bool> broadcast;
        std::vector<std::uint32_t> seeds;
        for (const auto& m : configs) {
            addresses.push_back(m.address);
            ids.push_back(m.hardwareId);
            broadcast.push_back(m.answersBroadcast);
            seeds.push_back(m.seed);
        }
        EXPECT_EQ(addresses, c.addresses);
        EXPECT_EQ(ids, c.ids);
        // station 0 is answered by the first only; each drifts its own way
        std::vector<bool> firstOnly(configs.size(), false);
        firstOnly[0] = true;
        EXPECT_EQ(broadcast, firstOnly);
        EXPECT_EQ(std::set<std::uint32_t>(seeds.begin(), seeds.end()).size(), seeds.size());
        EXPECT_EQ(p.options.module.address, c.addresses[0]);
    }
}

TEST(SimOptions, RefusesWhatTheModuleCannotHold) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--address", "0"},
                                                                  {"--address", "248"},
                                                                  {"--address", "1x"},
                                                                  {"--address", "1,1"},
                                                                  {"--address", "1,"},
                                                                  {"--address", "1,248"},
                                                                  {"--address", "2", "--id", "1,2"},
                                                                  {"--baud", "43000"},
                                                                  {"--baud", "7200"},
                                                                  {"--stop", "0"},
                                                                  {"--parity", "NONE"},
                                                                  {"--id", "65536"},
                                                                  {"--id", "-1"},
                                                                  {"--temps", "1,2,3"},
                                                                  {"--temps", "1,2,3,4,5"},
                                                                  {"--temps", "1,,3,4"},
                                                                  {"--temps", "1,2,3,-204.8"},
                                                                  {"--module-temp", "nan"},
                                                                  {"--open", "0"},
                                                                  {"--device", ""},
                                                                  {"--address"},
                                                                  {"stray"}}) {
        const auto p = ParseOptions(args);
        EXPECT_FALSE(p.ok) << args[0] << (args.size() > 1 ? " " + args[1] : "");
        EXPECT_FALSE(p.error.empty());
    }
}

// A station or an ID given twice says which, and why that cannot be.
TEST(SimOptions, AStationOrAnIdGivenTwiceSaysWhich) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--address", "1,2,3", "--id", "6,5,6"},
         "bad value for --id: 6,5,6 (ID 6 twice: IDs are unique on a line)"},
        {{"--address", "4,7,4"},
         "bad value for --address: 4,7,4 (station 4 twice: each module has a station of its own)"},
    };
    for (const auto& [args, said] : cases) {
        const auto p = ParseOptions(args);
        EXPECT_FALSE(p.ok);
        EXPECT_NE(p.error.find(said), std::string::npos) << p.error;
    }
}

// The message names the real fault: an option the program does not know is
// unknown wherever it stands, and only a value option at the end lacks its value.
TEST(SimOptions, SaysWhetherAnOptionIsUnknownOrLacksItsValue) {
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--verbose"}, "unknown option: --verbose"},
        {{"--verbose", "1"}, "unknown option: --verbose"},
        {{"--log", "-x"}, "unknown option: -x"},
        {{"--baud"}, "--baud needs a value"},
        {{"stray"}, "unknown argument: stray"},
    };
    for (const auto& c : cases) {
        const auto p = ParseOptions(c.args);
        EXPECT_FALSE(p.ok) << c.args[0];
        EXPECT_EQ(p.error, c.error);
    }
    const auto v = ParseOptions({"--version"});
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_TRUE(v.options.version);
}

// Every value option, given no value or one it cannot use, is refused with a
// message that names it.
TEST(SimOptions, EveryValueOptionRefusesANoneAndBadValuesByName) {
    const std::vector<std::string> pathOptions = {"--link", "--device"};
    const std::vector<std::string> valueOptions = {
        "--address", "--baud", "--stop", "--parity", "--id", "--temps", "--module-temp", "--open"};
    const std::vector<std::string> badValues = {"",     "x",   "-1", "99999999999999999999",
                                                "\xff", "1e3", " 1", "0x10"};
    for (const auto& opt : pathOptions) {
        EXPECT_EQ(ParseOptions({opt}).error, opt + " needs a value");
        EXPECT_EQ(ParseOptions({opt, ""}).error, "bad value for " + opt + ": ");
    }
    for (const auto& opt : valueOptions) {
        if (opt == "--module-temp") continue;  // -1 is a temperature: below
        EXPECT_EQ(ParseOptions({opt}).error, opt + " needs a value");
        EXPECT_EQ(ParseOptions({"--log", opt}).error, opt + " needs a value");
        for (const auto& v : badValues) {
            const auto p = ParseOptions({opt, v});
            EXPECT_FALSE(p.ok) << opt << " " << v;
            EXPECT_EQ(p.error, "bad value for " + opt + ": " + v);
        }
    }
    // temperatures in plain decimals only
    EXPECT_EQ(ParseOptions({"--module-temp"}).error, "--module-temp needs a value");
    for (const std::string v :
         {"", "x", "0x10", " 1", "1 ", "1e2", "1.2.3", "-", ".", "+-1", "\xff"}) {
        EXPECT_EQ(ParseOptions({"--module-temp", v}).error, "bad value for --module-temp: " + v);
        EXPECT_FALSE(ParseOptions({"--temps", v + ",1,2,3"}).ok) << v;
    }
    const auto ok = ParseOptions({"--module-temp", "-1", "--temps", "+2,.5,-0.05,300"});
    ASSERT_TRUE(ok.ok) << ok.error;
    EXPECT_EQ(ok.options.module.moduleTempTenths, -10);
    EXPECT_EQ(ok.options.module.channelTenths, (std::array<std::int16_t, 4>{20, 5, -1, 3000}));
}

}  // namespace
}  // namespace tk52::sim
