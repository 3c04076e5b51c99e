// tk52ctl's library without a port: the command line, the names and values,
// profiles, and the commands against a simulated module in virtual time
// (every request it is sent is recorded).
#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <QTextStream>
#include <gtest/gtest.h>

#include "English.h"
#include "tk52/ctl/ClientBus.h"
#include "tk52/ctl/Model.h"
#include "tk52/ctl/Options.h"
#include "tk52/ctl/Ports.h"
#include "tk52/ctl/Profile.h"
#include "tk52/ctl/Runner.h"
#include "tk52/protocol/Codec.h"
#include "tk52/sim/Module.h"

namespace tk52::ctl {
namespace {

// The module on an ideal line: each request reaches it whole and its answer
// comes back, or nothing does.
class ModuleBus : public Bus {
  public:
    // Drift is off unless a test passes its own config, so the tests can compare readings with
    // fixed text such as 25.3 for temp1, however far virtual time has moved on.
    explicit ModuleBus(sim::ModuleConfig config = Steady()) : module(config) {}

    static sim::ModuleConfig Steady() {
        sim::ModuleConfig c;
        c.drift = false;
        return c;
    }

    // Stands in for the whole exchange on the line: adds the checksum, feeds the module byte by
    // byte, lets time pass, then sorts what came back into an Answer kind. The request comes
    // without its checksum and must hold at least the station byte, which is read without a check.
    Answer Ask(const ByteArray& request) override {
        // Recorded before the checksum is added, so the frames the tests expect end with the data,
        // as in "01 06 02 F8 00 02".
        sent.push_back(GetHEXString(request));
        ByteArray frame = request;
        std::uint8_t lo = 0, hi = 0;
        // The checksum covers the request alone, so the size is taken before the two bytes are
        // appended, the low byte first as Modbus RTU has it.
        GetCRC(frame, static_cast<std::int16_t>(frame.size()), lo, hi);
        frame.push_back(lo);
        frame.push_back(hi);
        const sim::LineSettings line;
        for (auto b : frame) {
            // The clock moves before the byte is handed over: a byte has arrived only when its
            // last bit has, one character time after it began.
            t += sim::CharTime(line);
            module.Receive(b, t, line);
        }
        // A second of silence ends the frame for the module and leaves it time to answer.
        // TakeOutput(t) then collects what it has sent by that moment, and the next request starts
        // after a clear gap.
        t += 1'000'000;
        Answer a;
        for (const auto& tb : module.TakeOutput(t)) a.frame.push_back(tb.value);
        // Station 0 is the Modbus broadcast address, which no station answers. It is tested first
        // because the empty frame would otherwise count as NoAnswer.
        if (request[0] == 0) {
            a.kind = Answer::Kind::Sent;
        } else if (a.frame.empty() || a.frame[0] != request[0]) {
            a.kind = Answer::Kind::NoAnswer;  // the client takes only its station's answer
        } else if (a.frame[1] & 0x80) {
            // The top bit of the function code marks a Modbus exception, and the byte after it is
            // the reason: 01 86 03 is station 1 refusing function 06 with code 03.
            a.kind = Answer::Kind::Exception;
            a.exception = a.frame[2];
        } else {
            a.kind = Answer::Kind::Reply;
        }
        return a;
    }

    // Public so that a test can set the module up before a run, for instance with an open channel,
    // and look at its registers afterwards.
    sim::Module module;
    // Virtual time, never set back between requests, so the module sees one clock running forward
    // over the life of the bus.
    sim::Micros t = 0;
    std::vector<std::string> sent;
};

// What one run of a command leaves behind: its exit status and the full text of both output
// streams.
struct Result {
    int status;
    QString out, err;
};

// Takes one command line through parsing, Prepare and Execute, each step only if the one before it
// succeeded. A line that does not parse returns before the bus is touched. Any parse result but
// Run, help included, comes back as kExitUsage with the parser's text in err.
Result RunOn(Bus& bus, const QStringList& args, bool progress = false) {
    Result r{};
    QTextStream out(&r.out), err(&r.err);
    Parsed p = ParseCommandLine(QStringList{"tk52ctl"} + args);
    if (p.kind != Parsed::Kind::Run) {
        r.status = kExitUsage;
        r.err = p.text;
        return r;
    }
    // Set by hand after parsing, since here the caller decides whether progress is shown, not the
    // command line.
    p.options.progress = progress;
    Pacing pacing;
    // Returns at once, so the waits the runner makes through it cost the tests no real time.
    pacing.wait = [](int) { return true; };
    Runner runner(p.options, out, err, pacing);
    r.status = runner.Prepare();
    if (r.status == 0) r.status = runner.Execute(bus);
    // The streams write into r's own strings, so both are flushed before r is handed back.
    out.flush();
    err.flush();
    return r;
}

TEST(CtlCommandLine, LineOptionsAnywhereAndTheirDefaults) {
    const Parsed d = ParseCommandLine({"tk52ctl", "read"});
    ASSERT_EQ(d.kind, Parsed::Kind::Run) << d.text.toStdString();
    EXPECT_EQ(d.options.line.port, QStringLiteral("COM1"));
    EXPECT_EQ(d.options.line.baud, 9600);
    EXPECT_EQ(d.options.line.parity, Parity::None);
    EXPECT_EQ(d.options.line.stopBits, 1);
    EXPECT_EQ(d.options.line.station, 1);
    EXPECT_FALSE(d.options.json);

    // after the command as well; the command's own values stay its own
    const Parsed p = ParseCommandLine({"tk52ctl", "--port", "/dev/ttyUSB0", "set", "offset1", "-1.5",
                                       "--station=7", "--json", "--parity", "even", "--stop", "2"});
    ASSERT_EQ(p.kind, Parsed::Kind::Run) << p.text.toStdString();
    EXPECT_EQ(p.options.command, QStringLiteral("set"));
    // "-1.5" begins with a dash and still has to arrive as a value of set, not be taken for an
    // unknown option.
    EXPECT_EQ(p.options.args, (QStringList{"offset1", "-1.5"}));
    EXPECT_EQ(p.options.line.station, 7);
    EXPECT_EQ(p.options.line.parity, Parity::Even);
    EXPECT_EQ(p.options.line.stopBits, 2);
    EXPECT_TRUE(p.options.json);

    // Each entry breaks one rule: a rate, parity or stop value that is not offered, a station
    // above 247 or not a number, a zero time-out, negative retries, an unknown option. The last
    // one is empty, the bare program name: a missing command is an error, not a request for help.
    for (const QStringList& bad : std::vector<QStringList>{
             {"--baud", "43000", "read"}, {"--parity", "mark", "read"}, {"--stop", "1.5", "read"},
             {"--station", "248", "read"}, {"--station", "x", "read"}, {"--timeout", "0", "read"},
             {"--retries", "-1", "read"}, {"--colour", "read"}, {}}) {
        const Parsed b = ParseCommandLine(QStringList{"tk52ctl"} + bad);
        EXPECT_EQ(b.kind, Parsed::Kind::Error) << bad.join(' ').toStdString();
        EXPECT_FALSE(b.text.isEmpty());
    }
    EXPECT_EQ(ParseCommandLine({"tk52ctl", "--help"}).kind, Parsed::Kind::Help);
    // A port number is either COM with a number or the number alone, counted from 1. A device path
    // has none, even when it ends in a digit.
    EXPECT_EQ(PortNumberOf("COM12"), 12);
    EXPECT_EQ(PortNumberOf("3"), 3);
    EXPECT_EQ(PortNumberOf("/dev/ttyS0"), std::nullopt);
    EXPECT_EQ(PortNumberOf("COM0"), std::nullopt);
}

TEST(CtlSet, ValuesInTheOperatorsTermsBecomeTheConsolesRequests) {
    struct Case {
        QStringList args;
        std::string frame;  // what goes out first, station 1
    };
    // Offsets travel in tenths as signed 16-bit values: 0.25 is 2.5 tenths and goes out as 2,
    // -12.8 is -128 or FF 80, -1 is -10 or FF F6. Four offsets go in a single write of function
    // 10. A sensor may be given by name in either case, or by its code in decimal or hex, so 23
    // becomes 17 hex.
    for (const Case& c : std::vector<Case>{
             {{"offset1", "0.25"}, "01 06 02 F8 00 02"},  // ties to even, as the console
             {{"offset3", "-12.8"}, "01 06 02 FA FF 80"},
             {{"offsets", "1", "2", "3", "-1"}, "01 10 02 F8 00 04 08 00 0A 00 14 00 1E FF F6"},
             {{"sensor", "PT100+K"}, "01 06 00 DC 00 10"},
             {{"sensor", "pt100(三线)"}, "01 06 00 DC 00 00"},
             {{"sensor", "23"}, "01 06 00 DC 00 17"},
             {{"sensor", "0x0b"}, "01 06 00 DC 00 0B"},
             {{"address", "12"}, "01 06 00 1E 00 0C"},
             {{"baud", "115200"}, "01 06 00 1F 00 0B"},
             {{"stop", "2"}, "01 06 00 22 00 02"},
             {{"parity", "EVEN"}, "01 06 00 23 00 02"},
         }) {
        // A new module for each case: a changed address or baud rate must not carry over, since
        // the next case speaks to station 1 with the default line again.
        ModuleBus bus;
        const Result r = RunOn(bus, QStringList{"set"} + c.args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_FALSE(bus.sent.empty());
        EXPECT_EQ(bus.sent.front(), c.frame) << c.args.join(' ').toStdString();
        EXPECT_EQ(bus.sent.size(), 2u);  // and the read-back
    }
}

TEST(CtlEnglish, TheConsolesReasonsComeOutInEnglishOnOneLine) {
    LineOptions line;
    line.device = QStringLiteral("/nonexistent/tty");
    EXPECT_EQ(ConsoleOpenFailure(line), QStringLiteral("No such device"));
    // What the port object and the transactions say, on one line.
    const std::pair<Message, QString> cases[] = {
        {Message::Of(MessageKind::AccessDenied, "dialout"),
         "No permission to use the device. Add the current user to the group dialout "
         "(sudo usermod -aG dialout $USER), then log in again"},
        {Message::Of(MessageKind::PortInUse), "The port is in use by another program"},
        {Message::Of(MessageKind::ResetOk), "Reset accepted"},
        {Message::Of(MessageKind::OpenFailed, "COM1", "/dev/ttyUSB0")
             .Because(Message::Of(MessageKind::DeviceMissing)),
         "Opening port COM1 (/dev/ttyUSB0) failed. No such device"},
    };
    // A message with a cause gives two sentences on one line: the failure first, then the reason
    // passed to Because.
    for (const auto& [m, en] : cases) EXPECT_EQ(English(m), en) << en.toStdString();
}

// A network port whose host name does not resolve: the name is asked of the
// resolver once, within the connect time-out, and the reason is the
// console's in English. No look-up leaves the machine.
TEST(CtlEnglish, ANetworkNameThatDoesNotResolve) {
    LineOptions line;
    line.port = line.device = QStringLiteral("rfc2217://plc-7.plant.test:4001");
    line.connectTimeoutMs = 700;
    // Declared before the bus because the resolver given to it writes here by reference.
    std::vector<std::pair<std::string, int>> asked;
    ClientBus bus(line, [&](const std::string& host, int timeoutMs) {
        asked.emplace_back(host, timeoutMs);
        // An empty list of addresses is how the resolver reports that the name is unknown.
        return std::vector<std::string>{};
    });
    EXPECT_FALSE(bus.Open());
    EXPECT_EQ(bus.Reason().toStdString(),
              "Name not resolved: the serial device server's host name does not resolve");
    EXPECT_EQ(bus.SystemReason(), QString());
    // One entry proves a single look-up. The resolver gets the bare host, without scheme and port
    // 4001, and the 700 ms connect time-out.
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{"plc-7.plant.test", 700}}));
}

TEST(CtlSet, RefusalsSendNothingAndTheModulesExceptionIsNamed) {
    // All of these have to fail before the first request, in the parser, in Prepare or while the
    // request is built. Sensor 13 is refused although 23 is accepted above: the codes have gaps,
    // so a range check would not do.
    for (const QStringList& args : std::vector<QStringList>{
             {"set", "sensor", "PT100+X"}, {"set", "sensor", "13"}, {"set", "offset2", ""},
             {"set", "offset2", "1e9"},  // beyond what a register holds: the builder refuses
             {"set", "offsets", "1", "2"}, {"set", "address", "0"}, {"set", "address", "1.5"},
             {"set", "parity", "mark"}, {"set"}, {"read", "all", "nonsense"},
             {"watch", "--count", "0"}, {"watch", "--interval", "-1"}, {"profile", "load", "x"},
             {"scan", "--to", "248"}, {"restart", "now"}}) {
        ModuleBus bus;
        const Result r = RunOn(bus, args);
        EXPECT_EQ(r.status, kExitUsage) << args.join(' ').toStdString();
        EXPECT_TRUE(bus.sent.empty()) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
        // in English, the console's own refusals too; the sensor table's
        // names are the module's own terms
        EXPECT_FALSE(QString(r.err)
                         .remove(QStringLiteral("(三线)"))
                         .contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
            << r.err.toStdString();
    }
    // 12.8 is 128 tenths, which fits a register, so unlike the cases above it is sent and the
    // module itself answers with exception 03. The limits are not symmetrical: -12.8 is accepted.
    ModuleBus bus;
    const Result r = RunOn(bus, {"set", "offset1", "12.8"});
    EXPECT_EQ(r.status, kExitRefused);
    EXPECT_EQ(r.err, QStringLiteral("tk52ctl: set offset1: the module refused: illegal data value (03)\n"));
    EXPECT_EQ(bus.module.Offset(0), 0);
}

TEST(CtlRead, OneRequestForEachGroupAndEachFieldOnce) {
    ModuleBus bus;
    // Channels count from 0 here, so channel 1 is temp2.
    bus.module.SetChannelOpen(1, true);
    const Result r = RunOn(bus, {"--json", "read", "temp2", "temps", "offset3", "id"});
    EXPECT_EQ(r.status, 0);
    // temp2 is asked for by name and again within temps, yet the four temperatures are read once,
    // in one request of four registers. offset3 is the third register from 02F8, hence 02FA.
    EXPECT_EQ(bus.sent, (std::vector<std::string>{"01 03 00 28 00 04", "01 03 02 FA 00 01",
                                                  "01 03 00 21 00 01"}));
    EXPECT_EQ(r.out.toStdString(),
              R"({"error":{"temp2":"open"},"id":14972,"offset3":0,"temp1":25.3,"temp2":null,)"
              R"("temp3":26.1,"temp4":23.9})"
              "\n");
}

// Answers that are not the module's proper reply, as the client tells them
// apart: each gets its own words and status, and watch goes on past them.
class ScriptedBus : public ModuleBus {
  public:
    // Answers of these kinds first, in order; then the module's own.
    std::vector<Answer::Kind> script;
    // The real module is asked first even when its answer is then replaced, so the request is
    // recorded, time moves on and a write would take effect. A scripted Reply passes the module's
    // own answer through. Of the substitutes only Mismatch carries a frame; Garbled and NoAnswer
    // leave it empty.
    Answer Ask(const ByteArray& request) override {
        Answer a = ModuleBus::Ask(request);
        if (script.empty()) return a;
        const Answer::Kind k = script.front();
        script.erase(script.begin());
        if (k == Answer::Kind::Reply) return a;
        Answer other;
        other.kind = k;
        if (k == Answer::Kind::Exception) other.exception = 0x04;
        // A well-formed reply from station 2 where station 1 was asked. BuildFrame adds the
        // checksum, the 3D C5 seen in the expected message.
        if (k == Answer::Kind::Mismatch) other.frame = *BuildFrame("02 03 02 00 FD");
        return other;
    }
};

TEST(CtlFailures, EachFailureIsSaidAndEndsWithItsStatus) {
    struct Case {
        Answer::Kind kind;
        int status;
        QString err;
    };
    const std::vector<Case> cases = {
        {Answer::Kind::Mismatch, kExitNoAnswer,
         "tk52ctl: read: the reply does not match the request (it came from station 2): "
         "02 03 02 00 FD 3D C5\n"},
        {Answer::Kind::Garbled, kExitNoAnswer,
         "tk52ctl: read: garbled replies at station 1: two modules at one address?\n"},
        {Answer::Kind::Exception, kExitRefused,
         "tk52ctl: read: the module refused: server device failure (04)\n"},
        {Answer::Kind::NoAnswer, kExitNoAnswer,
         "tk52ctl: read: no answer from station 1 on COM1 at 9600 bit/s (2 retries)\n"},
    };
    for (const Case& c : cases) {
        ScriptedBus bus;
        // One scripted failure is enough to end the read: had the runner asked again, the module's
        // proper answer would have come and the status would be 0. The "2 retries" in the message
        // are therefore the option's value, not a count of calls to Ask.
        bus.script = {c.kind};
        const Result r = RunOn(bus, {"read", "temp1"});
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_EQ(r.err.toStdString(), c.err.toStdString());
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
}

TEST(CtlWatch, GoesOnPastEveryFailedReadingAndCountsThem) {
    ScriptedBus bus;
    using K = Answer::Kind;
    // One entry for each of the six readings: the first and last are proper and give the two lines
    // of output, the four between them fail and are counted. One proper reading is enough for
    // status 0.
    bus.script = {K::Reply, K::Exception, K::Mismatch, K::Garbled, K::NoAnswer, K::Reply};
    const Result r = RunOn(bus, {"watch", "--count", "6", "--interval", "0"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QLatin1Char('\n')), 2) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("the module refused")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("does not match the request")) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("tk52ctl: watch: 4 of 6 readings failed\n")) << r.err.toStdString();

    // Nothing proper at all: the last failure's status.
    ScriptedBus refusing;
    refusing.script = {K::Exception, K::Exception};
    EXPECT_EQ(RunOn(refusing, {"watch", "--count", "2", "--interval", "0"}).status, kExitRefused);
}

// Two modules at one address garble each other's replies: the scan lists the
// station and says why it has no ID.
TEST(CtlFailures, ScanListsAStationWithGarbledReplies) {
    ScriptedBus bus;
    // Station 1 garbles and station 2 stays silent. Only the silent one is left out of the list,
    // and the scan still ends with kExitOk.
    bus.script = {Answer::Kind::Garbled, Answer::Kind::NoAnswer};
    const Result r = RunOn(bus, {"scan", "--from", "1", "--to", "2"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, QStringLiteral("station 1 id ?\n"));
    EXPECT_EQ(r.err.toStdString(),
              "tk52ctl: scan: garbled replies at station 1: two modules at one address?\n");
}

// Without --timeout the time-out grows with the exchange's time on the line.
TEST(CtlTimeout, DefaultGrowsWithTheTimeOnTheLine) {
    LineOptions line;
    line.baud = 9600;
    // 8 bytes is a read request with its checksum, 13 the reply with four registers: 3 + 8 + 2. At
    // 300 bit/s these take 32 times as long as at 9600, but the result grows only from 550 to 2040
    // ms, so part of it does not depend on the rate.
    EXPECT_EQ(ClientBus::TimeoutMs(line, 8, 13), 550);
    line.baud = 300;
    EXPECT_EQ(ClientBus::TimeoutMs(line, 8, 13), 2040);
    line.timeoutMs = 100;
    // The flag makes the given value count as it stands, here 100 ms although 21 bytes take some
    // 700 ms at 300 bit/s.
    line.timeoutGiven = true;
    EXPECT_EQ(ClientBus::TimeoutMs(line, 8, 13), 100);
}

// The words of the values follow the language; JSON is the same ASCII in
// both; -q leaves nothing on standard output but the values asked for.
TEST(CtlOutput, WordsFollowTheLanguageJsonStaysAsciiAndQuietKeepsTheValues) {
    struct Case {
        Words words;
        QStringList args;
        const char* out;
    };
    // Shared by the Chinese and the English case, so any word that followed the language would
    // fail one of them. The open channel is null among the values and has its reason under
    // "error".
    const char* json = R"({"error":{"temp2":"open"},"parity":"none","sensor":"PT100 3W",)"
                       R"("sensor-code":0,"stop":1,"temp2":null})"
                       "\n";
    const Case cases[] = {
        {Words::Chinese, {"read", "temp2", "sensor", "stop", "parity"},
         "temp2 错误\nsensor PT100(三线)\nstop 1\nparity none\n"},
        {Words::English, {"read", "temp2", "sensor", "stop", "parity"},
         "temp2 open\nsensor PT100 3W\nstop 1\nparity none\n"},
        {Words::Chinese, {"--json", "read", "temp2", "sensor", "stop", "parity"}, json},
        {Words::English, {"--json", "read", "temp2", "sensor", "stop", "parity"}, json},
        {Words::English, {"set", "sensor", "PT1000 3W"}, "sensor PT1000 3W\n"},
        {Words::Chinese, {"set", "sensor", "pt100+(+-300mv)"}, "sensor PT100+(±300mV)\n"},
        {Words::English, {"-q", "read", "temp1"}, "temp1 25.3 °C\n"},
        {Words::English, {"-q", "set", "sensor", "PT100 3W"}, ""},
        {Words::English, {"set", "offset1", "0.5", "--quiet"}, ""},
        {Words::English, {"-q", "restart"}, ""},
        {Words::English, {"-q", "reset"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The language is not part of the options but a setting that outlasts the run, so each
        // case sets it before anything is printed.
        UseWords(c.words);
        ModuleBus bus;
        bus.module.SetChannelOpen(1, true);
        const Result r = RunOn(bus, c.args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), c.out);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
    // Sets the language back for the tests that run after this one. An ASSERT added to the loop
    // could leave the test early and skip this line.
    UseWords(Words::Chinese);
}

// A scan on a terminal says on standard error which station it asks, on one
// line, cleared before a found station is printed and at the end.
TEST(CtlScan, ProgressOnStandardErrorOnlyWhenAskedFor) {
    ModuleBus bus;
    const Result shown = RunOn(bus, {"scan", "--from", "1", "--to", "3"}, true);
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.out.toStdString(), "station 1 id 14972\n");
    EXPECT_TRUE(shown.err.contains("\rscan: station 1 (1 of 3), 0 found"));
    // The count of found stations is the one at the time of asking: 0 at station 1, then 1 once it
    // has answered.
    EXPECT_TRUE(shown.err.contains("\rscan: station 3 (3 of 3), 1 found"));
    EXPECT_TRUE(shown.err.endsWith(QLatin1Char('\r'))) << shown.err.toStdString();
    // The same bus is used again, with its clock running on; without progress the output has to
    // match the first run and standard error stay empty.
    const Result piped = RunOn(bus, {"scan", "--from", "1", "--to", "3"});
    EXPECT_EQ(piped.out, shown.out);
    EXPECT_TRUE(piped.err.isEmpty());
}

TEST(CtlProfile, JsonRoundTripAndBadFiles) {
    Profile p;
    p.sensorIndex = 10;
    // Tenths again: 0.5, 0, -1.2 and 12.7, so zero, a negative value and one just below the
    // refused 12.8 all make the round trip.
    p.offsetTenths = {5, 0, -12, 127};
    p.comm = CommSettings{9, 11, 2, 1};
    p.id = 14972;
    p.station = 9;
    QString error;
    const QByteArray file = ProfileToJson(p);
    const auto back = ProfileFromJson(file, error);
    // An ASSERT, since the lines below dereference the result.
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(back->sensorIndex, 10);
    EXPECT_EQ(back->offsetTenths, p.offsetTenths);
    EXPECT_EQ(back->comm, p.comm);
    EXPECT_EQ(back->id, 14972);
    EXPECT_EQ(back->station, 9);
    // Stable ASCII: the sensor's English name, "±" written "+-".
    for (const char c : file) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << file.toStdString();
    EXPECT_TRUE(file.contains("\"PT100+(+-300mV)\"")) << file.toStdString();
    // Files written before the English names read as ever.
    const auto old = ProfileFromJson(
        R"j({"tk52-profile":1,"sensor":"PT1000(三线)","offsets":[0,0,0,0]})j", error);
    ASSERT_TRUE(old) << error.toStdString();
    EXPECT_EQ(old->sensorIndex, 1);
    // The file has neither id nor comm and still loads: a missing id stays empty instead of
    // becoming 0.
    EXPECT_FALSE(old->id);
    // One fault each: no text, not an object, no "tk52-profile" mark, an unknown sensor, three
    // offsets, an offset that is text, a baud rate not on offer, station 0, an id that is text.
    // Optional fields may be missing but not wrong.
    for (const char* bad : {"", "[]", R"({"sensor":"PT100+K","offsets":[0,0,0,0]})",
                            R"({"tk52-profile":1,"sensor":"PT9","offsets":[0,0,0,0]})",
                            R"({"tk52-profile":1,"sensor":"PT100+K","offsets":[0,0,0]})",
                            R"({"tk52-profile":1,"sensor":"PT100+K","offsets":[0,"a",0,0]})",
                            R"({"tk52-profile":1,"sensor":"PT100+K","offsets":[0,0,0,0],)"
                            R"("comm":{"address":1,"baud":43000,"stop":1,"parity":"none"}})",
                            R"({"tk52-profile":1,"sensor":"PT100+K","offsets":[0,0,0,0],"station":0})",
                            R"({"tk52-profile":1,"sensor":"PT100+K","offsets":[0,0,0,0],"id":"x"})"}) {
        // A new string for each file, so that a message left by the one before cannot pass for
        // this one's.
        QString e;
        EXPECT_FALSE(ProfileFromJson(bad, e)) << bad;
        EXPECT_FALSE(e.isEmpty());
    }
}

}  // namespace
}  // namespace tk52::ctl
