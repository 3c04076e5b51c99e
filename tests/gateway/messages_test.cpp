// What the gateway says on the broker and what it takes from it.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <ctime>

#include "tk52/gateway/Messages.h"

namespace tk52::gateway {
namespace {

// Text that does not parse is reported together with the text itself, and the caller gets an empty
// object, so its own checks fail instead of crashing.
QJsonObject Json(const std::string& s) {
    QJsonParseError e{};
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(s), &e);
    EXPECT_EQ(e.error, QJsonParseError::NoError) << s;
    return doc.object();
}

// Sets the time zone for one scope and puts the former one back. TZ belongs to the whole process,
// so two of these must nest and not overlap between threads.
class InZone {
  public:
    explicit InZone(const char* tz) {
        // The value is copied into old_ before setenv, which may invalidate the pointer that
        // getenv returned.
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // A TZ that was not set is removed again and not set to an empty string, which the C library
    // treats differently.
    ~InZone() {
        had_ ? ::setenv("TZ", old_.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

  private:
    bool had_ = false;
    std::string old_;
};

TEST(GatewayMessages, AStateHoldsDegreesNullAndTheOpenChannels) {
    // POSIX zones count the offset westwards, so "CST-8" is eight hours ahead of UTC.
    InZone tz("CST-8");
    Reading r;
    r.time = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798708502042));
    // Tenths of a degree, one per channel: 253 becomes 25.3 and -5 becomes -0.5. A channel without
    // a value becomes null.
    r.tenths = {253, std::nullopt, -5, 100};
    r.id = 14972;
    r.moduleTempTenths = 315;
    r.station = 3;
    r.line = "/dev/ttyUSB0";
    const std::string s = StateJson(r);
    const QJsonObject o = Json(s);
    EXPECT_EQ(o["time"].toString().toStdString(), "2026-12-31T17:15:02.042+08:00");
    EXPECT_EQ(o["temp1"].toDouble(), 25.3);
    EXPECT_TRUE(o["temp2"].isNull());
    EXPECT_EQ(o["temp3"].toDouble(), -0.5);
    EXPECT_EQ(o["temp4"].toDouble(), 10);
    // Channels are counted from 1 in the message: the missing value at index 1 is channel 2.
    EXPECT_EQ(o["open"].toArray(), QJsonArray({2}));
    EXPECT_EQ(o["id"].toInt(), 14972);
    EXPECT_EQ(o["module_temp"].toDouble(), 31.5);
    EXPECT_EQ(o["station"].toInt(), 3);
    EXPECT_EQ(o["line"].toString(), "/dev/ttyUSB0");
    // Before the ID is read there is none, and nothing open is an empty list.
    Reading bare;
    bare.tenths = {1, 2, 3, 4};
    const QJsonObject b = Json(StateJson(bare));
    EXPECT_FALSE(b.contains("id"));
    EXPECT_EQ(b["open"].toArray(), QJsonArray());
}

TEST(GatewayMessages, TimesCarryTheirOffset) {
    const auto t = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798708502042));
    {
        InZone tz("UTC0");
        EXPECT_EQ(IsoTime(t), "2026-12-31T09:15:02.042+00:00");
    }
    {
        // An offset west of UTC that is not whole hours: 09:15 less 3:30 is 05:45. It covers both
        // the minus sign and the minutes of the offset.
        InZone tz("<-0330>3:30");
        EXPECT_EQ(IsoTime(t), "2026-12-31T05:45:02.042-03:30");
    }
}

TEST(GatewayMessages, DiscoveryIsOneSensorAChannelOnTheStateTopic) {
    Config c;
    c.name = "hall-2";
    ModuleConfig m;
    m.name = "oven-1";
    const auto msgs = DiscoveryMessages(c, m);
    ASSERT_EQ(msgs.size(), 4u);
    EXPECT_EQ(msgs[0].topic, "homeassistant/sensor/tk52_hall-2/oven-1_temp1/config");
    // The last of the four messages, so its names end in temp4 where the topic checked above has
    // temp1.
    const QJsonObject o = Json(msgs[3].payload);
    EXPECT_EQ(o["state_topic"].toString(), "tk52/hall-2/oven-1/state");
    EXPECT_EQ(o["value_template"].toString(), "{{ value_json.temp4 }}");
    EXPECT_EQ(o["unit_of_measurement"].toString(), "°C");
    EXPECT_EQ(o["unique_id"].toString(), "tk52_hall-2_oven-1_temp4");
    EXPECT_EQ(o["availability"].toArray().size(), 2);
    // The device identifier carries no channel, unlike unique_id, so it can be shared by the
    // sensors of one module.
    EXPECT_EQ(o["device"].toObject()["identifiers"].toArray()[0].toString(), "tk52_hall-2_oven-1");
}

TEST(GatewayMessages, AWriteIsCheckedWholeBeforeAnythingGoesOut) {
    ModuleConfig m;
    // Offset2 is left out on purpose: one of the cases below needs a known setting that this
    // module does not allow.
    m.writes = {Writable::Offset1, Writable::Offset3, Writable::Sensor};
    struct Case {
        const char* payload;
        const char* error;  // part of it; empty: accepted
    };
    // The offset limits are met from both sides: 12.7 and -12.8 pass, 12.8 and -13 do not, which
    // is -128 to 127 in tenths. A good offset1 beside a forbidden station is refused as a whole.
    const Case cases[] = {
        {R"({"offset1": -0.3})", ""},
        {R"({"offset1": "1.25", "sensor": "pt100+k"})", ""},
        {R"({"sensor": 1})", ""},  // a code
        {R"({"sensor": "PT100"})", ""},  // without "(三线)"
        {R"({"offset1": 12.7, "offset3": -12.8})", ""},
        {R"({"offset1": 12.8})", "out of range"},
        {R"({"offset3": -13})", "out of range"},
        {R"({"offset2": 1})", "not in its writes"},
        {R"({"offset1": 1, "station": 5})", "not written from the broker"},
        {R"({"baud": 9600})", "not written from the broker"},
        {R"({"offset1": "warm"})", "not a number"},
        {R"({"offset1": true})", "not a number"},
        {R"({"sensor": "K"})", "not a sensor"},
        {R"({"offset1": -0.3)", "malformed JSON"},
        {"not json", "malformed JSON"},
        {"[1, 2]", "a JSON object"},
        {"{}", "a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        const ParsedSet p = ParseSet(c.payload, m);
        // An empty string begins with its terminator, so this picks the cases that are to be
        // accepted.
        if (*c.error == 0) {
            EXPECT_TRUE(p.request) << p.error;
        } else {
            EXPECT_FALSE(p.request);
            EXPECT_NE(p.error.find(c.error), std::string::npos) << p.error;
        }
    }
    const ParsedSet p = ParseSet(R"({"offset1": "1.25", "sensor": "pt100+k"})", m);
    ASSERT_TRUE(p.request);
    ASSERT_EQ(p.request->items.size(), 2u);
    // 1.25 is 12.5 tenths, halfway between 12 and 13; the even one is 12.
    EXPECT_EQ(p.request->items[0].offset, 1.2);  // tenths, half to even as the console rounds
    // The sensor name is matched without regard to case and turned into its index.
    EXPECT_EQ(p.request->items[1].sensorIndex, 2);
}

}  // namespace
}  // namespace tk52::gateway
