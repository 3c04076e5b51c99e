// tk52ctl as a program against tk52-sim on pseudo-terminals: every command
// with its output and exit status. Real time, with generous time-outs.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tk52/test/RunProgram.h"
#include "SimProcess.h"

namespace tk52 {
namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The requests the simulated module saw so far (its log's request lines).
int Requests(const SimProcess& sim) {
    int n = 0;
    for (const auto& line : Lines(ReadFile(sim.logFile_)))
        if (line.find("request ") != std::string::npos) ++n;
    return n;
}

class Ctl : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/tk52ctl-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        sim_.Finish(HasFailure());
        other_.Finish(HasFailure());
        std::filesystem::remove_all(dir_);
    }

    // tk52ctl on the first simulated line, with its own empty settings.
    Ran Run(std::vector<std::string> args, const std::string& link = {},
            std::vector<std::string> env = {}) {
        std::vector<std::string> argv = {TK52CTL_PROGRAM};
        if (!link.empty() || !sim_.link_.empty()) {
            argv.push_back("--port");
            argv.push_back(link.empty() ? sim_.link_ : link);
        }
        argv.insert(argv.end(), args.begin(), args.end());
        env.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
        // The values' words follow the language: Chinese in the C locale
        // unless a case gives its own.
        const bool langGiven = std::any_of(env.begin(), env.end(), [](const std::string& e) {
            return e.rfind("LANG=", 0) == 0 || e.rfind("LC_ALL=", 0) == 0;
        });
        if (!langGiven) env.insert(env.end(), {"LANG=C", "LC_ALL=", "LC_MESSAGES=", "LANGUAGE="});
        const bool zoneGiven = std::any_of(env.begin(), env.end(),
                                           [](const std::string& e) { return e.rfind("TZ=", 0) == 0; });
        if (!zoneGiven) env.push_back("TZ=UTC");
        return RunProgram(argv, env);
    }
    // `watch --interval 0.2 --csv csv` on the first simulated line, in the
    // background, its output and errors into files; returns once two rows
    // are in the CSV file (or after 20 s). Its pid, -1 when it did not start.
    pid_t WatchInBackground(const std::string& csv, const std::string& out,
                            const std::string& err) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::vector<std::string> argv = {TK52CTL_PROGRAM, "--port", sim_.link_, "watch",
                                               "--interval", "0.2", "--csv", csv};
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) return -1;
        // the header and two rows
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (Lines(ReadFile(csv)).size() < 3 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return pid;
    }
    // The same with files limited to `blocks` of 512 bytes, as a disk that
    // fills up: a write beyond fails ("File too large") instead of ending
    // the program.
    // With `stdoutTo`, standard output goes on at the end of that file, under
    // the same limit.
    Ran RunLimited(int blocks, const std::vector<std::string>& args,
                   const std::string& stdoutTo = "") {
        std::vector<std::string> argv = {"/bin/sh", "-c",
                                         "trap '' XFSZ; ulimit -f " + std::to_string(blocks) +
                                             "; exec \"$@\"" +
                                             (stdoutTo.empty() ? "" : " >> '" + stdoutTo + "'"),
                                         "sh", TK52CTL_PROGRAM, "--port", sim_.link_};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunProgram(argv, {"XDG_CONFIG_HOME=" + dir_ + "/config", "TZ=UTC"});
    }
    Ran RunNoPort(std::vector<std::string> args, std::vector<std::string> env = {}) {
        std::vector<std::string> argv = {TK52CTL_PROGRAM};
        argv.insert(argv.end(), args.begin(), args.end());
        env.push_back("XDG_CONFIG_HOME=" + dir_ + "/config");
        return RunProgram(argv, env);
    }

    std::string dir_;
    SimProcess sim_, other_;
};

const std::vector<std::string> kModule = {"--no-drift", "--temps", "25.3,-5.1,0.5,30", "--open",
                                          "4",          "--id",    "4660", "--module-temp", "31.5"};

TEST_F(Ctl, ReadsEveryNameAsTheConsoleShowsItInLinesAndInJson) {
    sim_.Start(kModule);
    struct Case {
        std::vector<std::string> what;
        std::vector<std::string> lines;
        std::string json;
    };
    const std::vector<Case> cases = {
        {{"temp1"}, {"temp1 25.3 °C"}, R"({"temp1":25.3})"},
        {{"temp4"}, {"temp4 错误"}, R"({"error":{"temp4":"open"},"temp4":null})"},
        {{"temps"},
         {"temp1 25.3 °C", "temp2 -5.1 °C", "temp3 0.5 °C", "temp4 错误"},
         R"({"error":{"temp4":"open"},"temp1":25.3,"temp2":-5.1,"temp3":0.5,"temp4":null})"},
        {{"offsets"},
         {"offset1 0 °C", "offset2 0 °C", "offset3 0 °C", "offset4 0 °C"},
         R"({"offset1":0,"offset2":0,"offset3":0,"offset4":0})"},
        {{"sensor", "address", "baud", "stop", "parity"},
         {"sensor PT100(三线)", "address 1", "baud 9600 bit/s", "stop 1", "parity none"},
         R"j({"address":1,"baud":9600,"parity":"none","sensor":"PT100 3W","sensor-code":0,"stop":1})j"},
        {{"module-temp", "id"}, {"module-temp 31.5 °C", "id 4660"}, R"({"id":4660,"module-temp":31.5})"},
        {{},
         {"temp1 25.3 °C", "temp2 -5.1 °C", "temp3 0.5 °C", "temp4 错误", "offset1 0 °C",
          "offset2 0 °C", "offset3 0 °C", "offset4 0 °C", "sensor PT100(三线)", "address 1",
          "baud 9600 bit/s", "stop 1", "parity none", "module-temp 31.5 °C", "id 4660"},
         ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"read"};
        args.insert(args.end(), c.what.begin(), c.what.end());
        const Ran human = Run(args);
        EXPECT_EQ(human.status, 0) << human.err;
        EXPECT_EQ(Lines(human.out), c.lines) << human.out;
        if (c.json.empty()) continue;
        args.insert(args.begin(), "--json");
        const Ran json = Run(args);
        EXPECT_EQ(json.status, 0) << json.err;
        EXPECT_EQ(json.out, c.json + "\n");
    }
}

// A module whose replies come twice, or later than the time-out: no reply is
// taken for the next request's answer, so every value printed is its own
// register's; the late ones end as no answer.
TEST_F(Ctl, RepliesSentTwiceOrLateNeverAnswerTheNextRequest) {
    const std::vector<std::string> own = {"temp1 25.3 °C", "offset1 0 °C", "id 4660"};
    std::vector<std::string> twice = kModule;
    twice.push_back("--twice");
    sim_.Start(twice);
    const Ran doubled = Run({"read", "temp1", "offset1", "id"});
    EXPECT_EQ(doubled.status, 0) << doubled.err;
    EXPECT_EQ(Lines(doubled.out), own) << doubled.out;

    // 800 ms late: past the 550 ms time-out at 9600 bit/s, inside the quiet
    // time that follows it.
    std::vector<std::string> late = kModule;
    late.insert(late.end(), {"--late", "800"});
    other_.Start(late);
    const Ran r = Run({"read", "temp1", "offset1", "id"}, other_.link_);
    EXPECT_EQ(r.status, 75) << r.out << r.err;
    EXPECT_NE(r.err.find("no answer"), std::string::npos) << r.err;
    for (const std::string& line : Lines(r.out))
        EXPECT_TRUE(std::find(own.begin(), own.end(), line) != own.end()) << line;
}

TEST_F(Ctl, EverySetIsReadBack) {
    sim_.Start(kModule);
    struct Case {
        std::vector<std::string> set;
        std::vector<std::string> read;
        std::vector<std::string> lines;  // of the set and of the read after it
    };
    const std::vector<Case> cases = {
        {{"offset1", "0.5"}, {"offset1"}, {"offset1 0.5 °C"}},
        {{"offset4", "-12.8"}, {"offset4"}, {"offset4 -12.8 °C"}},
        {{"offsets", "1", "-2", "0.3", "12.7"},
         {"offsets"},
         {"offset1 1 °C", "offset2 -2 °C", "offset3 0.3 °C", "offset4 12.7 °C"}},
        {{"sensor", "PT100+K"}, {"sensor"}, {"sensor PT100+K"}},
        {{"sensor", "0x0C"}, {"sensor"}, {"sensor PT1000+2V(20MA)"}},
        {{"sensor", "pt1000"}, {"sensor"}, {"sensor PT1000(三线)"}},
        {{"sensor", "PT100 3W"}, {"sensor"}, {"sensor PT100(三线)"}},  // as the English console shows it
        {{"sensor", "pt1000 3w"}, {"sensor"}, {"sensor PT1000(三线)"}},
        {{"baud", "115200"}, {"baud"}, {"baud 115200 bit/s"}},
        {{"stop", "1.5"}, {"stop"}, {"stop 1.5"}},
        {{"stop", "2"}, {"stop"}, {"stop 2"}},
        {{"parity", "odd"}, {"parity"}, {"parity odd"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"set"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        const Ran set = Run(args);
        EXPECT_EQ(set.status, 0) << c.set[0] << ": " << set.err;
        EXPECT_EQ(Lines(set.out), c.lines);
        std::vector<std::string> read = {"read"};
        read.insert(read.end(), c.read.begin(), c.read.end());
        EXPECT_EQ(Lines(Run(read).out), c.lines);
    }
    // the channels carry the offsets
    EXPECT_EQ(Lines(Run({"read", "temp1", "temp2"}).out),
              (std::vector<std::string>{"temp1 26.3 °C", "temp2 -7.1 °C"}));
    // a new address holds at once: set reads it back there
    const Ran address = Run({"set", "address", "9"});
    EXPECT_EQ(address.status, 0) << address.err;
    EXPECT_EQ(Lines(address.out), std::vector<std::string>{"address 9"});
    EXPECT_EQ(Lines(Run({"--station", "9", "read", "address"}).out),
              std::vector<std::string>{"address 9"});
    EXPECT_EQ(Run({"read", "address", "--timeout", "100"}).status, 75);
}

TEST_F(Ctl, ProfileSavedFromOneModuleIsAppliedToTheNextAndVerified) {
    sim_.Start({"--no-drift"});
    other_.Start({"--no-drift", "--address", "5"});
    ASSERT_EQ(Run({"set", "sensor", "PT100+J"}).status, 0);
    ASSERT_EQ(Run({"set", "offsets", "0.5", "0", "-1.2", "3"}).status, 0);
    const std::string file = dir_ + "/cabinet.json";
    const Ran save = Run({"profile", "save", file});
    ASSERT_EQ(save.status, 0) << save.err;
    const QJsonObject saved = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(file))).object();
    EXPECT_EQ(saved.value("sensor").toString(), QStringLiteral("PT100+J"));
    EXPECT_EQ(saved.value("offsets").toVariant().toList(), (QVariantList{0.5, 0, -1.2, 3}));
    // The module it came from, for the record; not applied without --with-comm.
    EXPECT_EQ(saved.value("id").toInt(), 14972);
    EXPECT_EQ(saved.value("station").toInt(), 1);
    EXPECT_FALSE(saved.contains("comm"));

    const Ran before = Run({"--station", "5", "profile", "diff", file}, other_.link_);
    EXPECT_EQ(before.status, 1);
    EXPECT_EQ(Lines(before.out),
              (std::vector<std::string>{"sensor: module PT100(三线), file PT100+J",
                                        "offset1: module 0, file 0.5", "offset3: module 0, file -1.2",
                                        "offset4: module 0, file 3"}));
    const Ran apply = Run({"--station", "5", "profile", "apply", file, "--verify"}, other_.link_);
    EXPECT_EQ(apply.status, 0) << apply.err;
    const Ran after = Run({"--station", "5", "--json", "profile", "diff", file}, other_.link_);
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_EQ(after.out, "{\"differences\":[]}\n");
    // offset 2 already matched: three offsets and the sensor were written
    EXPECT_EQ(Lines(apply.out).size(), 5u) << apply.out;
}

// A profile with a value the module would refuse is refused whole before
// anything is written: the module is never left with half of it.
TEST_F(Ctl, ProfileApplyWithAValueBeyondTheModulesRangeWritesNothing) {
    sim_.Start({"--no-drift"});
    const std::string before = Run({"read", "sensor", "offsets"}).out;
    const std::string file = dir_ + "/beyond.json";
    std::ofstream(file) << R"({"tk52-profile": 1, "sensor": "PT100+J", "offsets": [0, 20, 0, -13]})";
    const int requests = Requests(sim_);
    const Ran apply = Run({"profile", "apply", file});
    EXPECT_EQ(apply.status, 64);
    EXPECT_NE(apply.err.find(file + ": offset2 20, offset4 -13 are beyond the module's range "
                                    "(-12.8 to 12.7); nothing written"),
              std::string::npos)
        << apply.err;
    EXPECT_EQ(apply.out, "");
    EXPECT_EQ(Requests(sim_), requests) << "something was sent";
    EXPECT_EQ(Run({"read", "sensor", "offsets"}).out, before);

    std::ofstream(file) << R"({"tk52-profile": 1, "sensor": "PT100+J", "offsets": [0, 12.7, 0, -12.8]})";
    EXPECT_EQ(Run({"profile", "apply", file, "--verify"}).status, 0);
}

TEST_F(Ctl, ProfileWithTheLineSettingsMovesTheAddressLast) {
    sim_.Start({"--no-drift"});
    other_.Start({"--no-drift", "--address", "5"});
    ASSERT_EQ(Run({"set", "parity", "even"}).status, 0);
    const std::string file = dir_ + "/comm.json";
    ASSERT_EQ(Run({"profile", "save", file, "--with-comm"}).status, 0);
    const Ran apply =
        Run({"--station", "5", "profile", "apply", file, "--with-comm", "--verify"}, other_.link_);
    EXPECT_EQ(apply.status, 0) << apply.err;
    EXPECT_EQ(Lines(apply.out),
              (std::vector<std::string>{"set parity even (module had none)",
                                        "set address 1 (module had 5)", "verified " + file}));
    EXPECT_EQ(Run({"profile", "diff", file, "--with-comm"}, other_.link_).status, 0);
    // without the line settings the file's comm part is left alone
    EXPECT_EQ(Run({"profile", "diff", file}, other_.link_).status, 0);
}

TEST_F(Ctl, ScanFindsTheThreeModulesOfABusAndNothingOnAnEmptyLine) {
    sim_.Start({"--address", "1,2,7", "--id", "100"});
    const Ran three = Run({"scan", "--to", "9", "--timeout", "150"});
    EXPECT_EQ(three.status, 0) << three.err;
    EXPECT_EQ(Lines(three.out), (std::vector<std::string>{"station 1 id 100", "station 2 id 101",
                                                          "station 7 id 102"}));
    const Ran json = Run({"--json", "scan", "--from", "2", "--to", "3", "--timeout", "150"});
    EXPECT_EQ(json.out, "{\"stations\":[{\"id\":101,\"station\":2}]}\n");

    // a pseudo-terminal with nobody on the other end
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const Ran none = Run({"scan", "--to", "4", "--timeout", "50"}, ptsname(master));
    close(master);
    EXPECT_EQ(none.status, 75);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no module answered stations 1 to 4"), std::string::npos) << none.err;
}

// The CSV is the console's own log form (its trend window writes the same):
// local time with milliseconds and the UTC offset, one decimal, an empty cell
// for an open sensor, CR LF. A zone half an hour off UTC shows the offset is
// the local one, sign and minutes included.
TEST_F(Ctl, WatchWritesRowsAndACsvInTheConsolesLogForm) {
    sim_.Start({"--no-drift", "--temps", "25,-5.1,0.5,30", "--open", "3"});
    const std::vector<std::string> zone = {"TZ=<-0330>3:30"};
    const std::string csv = dir_ + "/log.csv";
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const Ran watch = Run({"watch", "--count", "3", "--interval", "0.1", "--csv", csv}, {}, zone);
    EXPECT_EQ(watch.status, 0) << watch.err;
    const auto rows = Lines(watch.out);
    ASSERT_EQ(rows.size(), 3u) << watch.out;
    const std::string text = ReadFile(csv);
    const auto csvLines = Lines(text);
    ASSERT_EQ(csvLines.size(), 4u) << text;
    static const QRegularExpression localTime(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}-03:30$)"));
    std::string expected = "time,CH1,CH2,CH3,CH4\r\n";
    QDateTime last;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string& row = csvLines[i + 1];
        const std::string time = row.substr(0, row.find(','));
        expected += time + ",25.0,-5.1,,30.0\r\n";
        EXPECT_TRUE(localTime.match(QString::fromStdString(time)).hasMatch()) << row;
        const QDateTime t = QDateTime::fromString(QString::fromStdString(time), Qt::ISODateWithMs);
        ASSERT_TRUE(t.isValid()) << row;
        // the offset is applied, not just appended: the instant is now
        EXPECT_LE(std::abs(started.secsTo(t)), 60) << row;
        if (i > 0) {
            EXPECT_GE(last.msecsTo(t), 90);
        }
        last = t;
        // the screen shows the values as the console does, at the file's time
        EXPECT_EQ(rows[i], time + " 25 -5.1 错误 30");
    }
    EXPECT_EQ(text, expected);
    // --json: one object a row, at the same local time
    const Ran json = Run({"--json", "watch", "--count", "2", "--interval", "0"}, {}, zone);
    EXPECT_EQ(json.status, 0) << json.err;
    const auto objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 2u);
    for (const auto& line : objects) {
        const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        EXPECT_TRUE(localTime.match(o.value("time").toString()).hasMatch()) << line;
        EXPECT_EQ(o.value("temp2").toDouble(), -5.1);
        EXPECT_TRUE(o.value("temp3").isNull());
        EXPECT_EQ(o.value("error").toObject().value("temp3").toString(), QStringLiteral("open"));
    }
    // a file that cannot be made: the system's reason, no rows
    const Ran unwritable =
        Run({"watch", "--count", "1", "--csv", dir_ + "/no-such-dir/log.csv"}, {}, zone);
    EXPECT_EQ(unwritable.status, 73);
    EXPECT_NE(unwritable.err.find("cannot write " + dir_ + "/no-such-dir/log.csv: No such file"),
              std::string::npos)
        << unwritable.err;
    EXPECT_EQ(unwritable.out, "");
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

QJsonObject JsonFile(const std::string& path) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(path))).object();
}

// An output file that cannot be written: a profile save keeps the good
// profile it would have replaced, a CSV log on a disk that fills up ends
// with its last whole row, and both say so and exit 73, not 0 or 64. (The
// save's own failure on a full disk, a write cut short, is the live tests'.)
TEST_F(Ctl, AnOutputFileThatCannotBeWrittenKeepsWhatWasThereAndExits73) {
    sim_.Start(kModule);
    const std::string profile = dir_ + "/cabinet.json";
    ASSERT_EQ(Run({"profile", "save", profile}).status, 0);
    const std::string good = ReadFile(profile);
    ASSERT_NE(good.find("tk52-profile"), std::string::npos);

    // The new profile goes first to "<file>.part": here a folder in its way.
    ASSERT_TRUE(std::filesystem::create_directory(profile + ".part"));
    const Ran save = Run({"profile", "save", profile});
    EXPECT_EQ(save.status, 73);
    EXPECT_EQ(save.out, "");  // no "saved"
    EXPECT_NE(save.err.find("cannot write " + profile + ": Is a directory; the file is as it was"),
              std::string::npos)
        << save.err;
    EXPECT_EQ(ReadFile(profile), good);
    const std::string fresh = dir_ + "/new.json";
    ASSERT_TRUE(std::filesystem::create_directory(fresh + ".part"));
    const Ran none = Run({"profile", "save", fresh});
    EXPECT_EQ(none.status, 73);
    EXPECT_NE(none.err.find("; nothing written"), std::string::npos) << none.err;
    EXPECT_FALSE(std::filesystem::exists(fresh));

    const std::string csv = dir_ + "/log.csv";
    const Ran watch = RunLimited(1, {"watch", "--count", "40", "--interval", "0", "--csv", csv});
    EXPECT_EQ(watch.status, 73);
    const std::string text = ReadFile(csv);
    const std::vector<std::string> rows = Lines(text);
    ASSERT_GE(rows.size(), 2u) << text;
    EXPECT_LE(text.size(), 512u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");  // no half row at the end
    for (const std::string& row : rows) EXPECT_EQ(Count(row, ","), 4u) << row;
    EXPECT_NE(watch.err.find("cannot write " + csv + ": File too large; the log stopped after " +
                             std::to_string(rows.size() - 1) + " rows, the last one whole"),
              std::string::npos)
        << watch.err;

    // Standard output on a disk that is full (a file already at the limit):
    // said, and 73, not a silent 0; a watch stops at the first row that does
    // not go in.
    const std::string out = dir_ + "/out.txt";
    const std::string full(512, 'x');
    for (const auto& [args, said] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"read", "temps"}, "tk52ctl: read: cannot write the output: File too large\n"},
             {{"watch", "--count", "50", "--interval", "0"},
              "tk52ctl: watch: cannot write the output: File too large; stopped after 0 rows\n"}}) {
        std::ofstream(out) << full;
        const Ran r = RunLimited(1, args, out);
        EXPECT_EQ(r.status, 73) << args[0];
        EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(out), full);
    }
}

// A module whose CH2 reads 0.7 above the reference of 25.0, CH3 0.1 above 26.0.
const std::vector<std::string> kBiased = {"--no-drift", "--temps", "25.3,25.7,26.1,23.9",
                                          "--id", "4660"};

TEST_F(Ctl, CalibrationTrimsAKnownBiasAndTheRecordSaysSo) {
    sim_.Start(kBiased);
    const Ran cal = Run({"calibrate", "CH2", "--reference", "25.0", "--samples", "4", "--wait", "20"});
    EXPECT_EQ(cal.status, 0) << cal.err;
    EXPECT_EQ(cal.out, "CH2 passed: offset 0.0 -> -0.7, mean 25.70 -> 25.00\n");
    // every step on stderr
    EXPECT_EQ(Count(cal.err, "tk52ctl: calibrate CH2: before, reading "), 4u) << cal.err;
    EXPECT_EQ(Count(cal.err, "tk52ctl: calibrate CH2: after, reading "), 4u) << cal.err;
    EXPECT_NE(cal.err.find("new offset -0.7 (reference 25.0, mean 25.70)"), std::string::npos);
    EXPECT_NE(cal.err.find("offset read back: -0.7"), std::string::npos);
    EXPECT_EQ(Run({"read", "offset2", "temp2"}).out, "offset2 -0.7 °C\ntemp2 25 °C\n");

    // The whole commissioning: a profile, a calibration, a record.
    const std::string profile = dir_ + "/cabinet.json";
    std::ofstream(profile) << R"({"tk52-profile": 1, "sensor": "PT100+K", "offsets": [0.5, -0.7, 0, 0]})";
    const std::string records = dir_ + "/records";
    const Ran com = Run({"commission", "--profile", profile, "--calibrate", "CH3=26.0", "--record",
                         records, "--note", "cabinet 3, left", "--samples", "3", "--wait", "0"});
    EXPECT_EQ(com.status, 0) << com.err;
    // Only tk52ctl's own lines: no note of the drawing's platform.
    for (const auto& line : Lines(com.err)) EXPECT_EQ(line.rfind("tk52ctl: ", 0), 0u) << line;
    const auto lines = Lines(com.out);
    ASSERT_EQ(lines.size(), 5u) << com.out;
    EXPECT_EQ(lines[0], "CH3 passed: offset 0.0 -> -0.1, mean 26.10 -> 26.00");
    EXPECT_EQ(lines[4], "module 4660 passed");
    const std::string json = lines[1].substr(std::string("record ").size());
    const QJsonObject r = JsonFile(json);
    EXPECT_TRUE(r["passed"].toBool());
    EXPECT_EQ(r["note"].toString(), "cabinet 3, left");
    const QJsonObject m = r["module"].toObject();
    EXPECT_EQ(m["id"].toInt(), 4660);
    EXPECT_EQ(m["station"].toInt(), 1);
    EXPECT_EQ(m["baud"].toInt(), 9600);
    EXPECT_EQ(m["sensor"].toString(), "PT100+K");
    EXPECT_EQ(m["offsets"].toArray(), (QJsonArray{0.5, -0.7, -0.1, 0}));
    EXPECT_EQ(r["before"].toObject()["offsets"].toArray(), (QJsonArray{0, -0.7, 0, 0}));
    EXPECT_EQ(r["before"].toObject()["sensor"].toString(), "PT100 3W");  // the record's JSON is ASCII: the English name
    EXPECT_TRUE(r["profile"].toObject()["verified"].toBool());
    const QJsonObject c = r["calibrations"].toArray()[0].toObject();
    EXPECT_EQ(c["channel"].toInt(), 3);
    EXPECT_TRUE(c["passed"].toBool());
    EXPECT_EQ(c["meanAfter"].toDouble(), 26.0);
    EXPECT_EQ(c["readingsBefore"].toArray(), (QJsonArray{26.1, 26.1, 26.1}));
    EXPECT_EQ(c["steps"].toArray().last().toString(),
              "passed: mean 26.00 is off the reference 26.0 by 0.00, within the tolerance 0.2");
    EXPECT_TRUE(ReadFile(lines[3].substr(7)).rfind("%PDF-", 0) == 0);

    // A second record of the module keeps the first.
    const Ran again = Run({"commission", "--record", records});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(records), {}), 6);
    EXPECT_TRUE(JsonFile(json)["note"].toString() == "cabinet 3, left");
}

TEST_F(Ctl, ACalibrationThatCannotBeDoneSaysWhyAndWritesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> sim;
        int status;
        std::string reason;
        std::string wait = "100";  // ms between readings
    };
    const std::vector<Case> cases = {
        // thirty degrees either way: a degree or more in a second
        {"unstable", {"--swing", "30"}, 1, "readings unstable: spread ", "1000"},
        {"open sensor", {"--no-drift", "--open", "2"}, 1, "the sensor is open"},
        {"out of range", {"--no-drift", "--temps", "25.3,40,26.1,23.9"}, 1,
         "the offset needed, -15.0, is outside the module's range -12.8 to 12.7"},
        {"refused write", {"--no-drift", "--temps", "25.3,25.7,26.1,23.9", "--refuse-writes"}, 65,
         "writing the offset: the module refused: server device failure (04)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.Finish(HasFailure());
        sim_.Start(c.sim);
        const Ran cal = Run({"calibrate", "ch2", "--reference", "25", "--samples", "3", "--wait", c.wait});
        EXPECT_EQ(cal.status, c.status) << cal.err;
        EXPECT_NE(cal.err.find(c.reason), std::string::npos) << cal.err;
        EXPECT_NE(cal.out.find("CH2 stopped, nothing written: "), std::string::npos) << cal.out;
        EXPECT_EQ(Run({"read", "offset2"}).out, "offset2 0 °C\n");
        // In a commissioning the failed check fails the record and the exit status.
        const std::string records = dir_ + "/" + c.name;
        const Ran com = Run({"--json", "commission", "--calibrate", "CH2=25", "--record", records,
                             "--samples", "3", "--wait", c.wait});
        EXPECT_EQ(com.status, 1) << com.err;
        const QJsonObject summary =
            QJsonDocument::fromJson(QByteArray::fromStdString(Lines(com.out).back())).object();
        EXPECT_FALSE(summary["passed"].toBool());
        const QJsonObject r = JsonFile(summary["json"].toString().toStdString());
        EXPECT_FALSE(r["passed"].toBool());
        EXPECT_EQ(r["calibrations"].toArray()[0].toObject()["result"].toString(), "stopped");
        EXPECT_NE(com.err.find("failed: calibration CH2"), std::string::npos) << com.err;
    }
}

TEST_F(Ctl, CommissionWithTheLineSettingsFollowsTheModuleToItsNewStation) {
    sim_.Start(kBiased);
    const std::string profile = dir_ + "/line.json";
    std::ofstream(profile) << R"({"tk52-profile": 1, "sensor": "PT100+K", "offsets": [0, 0, 0, 0],
        "comm": {"address": 5, "baud": 19200, "stop": 1, "parity": "even"}})";
    const std::string records = dir_ + "/records";
    const Ran com = Run({"commission", "--profile", profile, "--with-comm", "--calibrate", "CH2=25.0",
                         "--record", records, "--samples", "3", "--wait", "0"});
    ASSERT_EQ(com.status, 0) << com.err;
    // the calibration and the last reads went to the new station
    EXPECT_EQ(Lines(com.out).front(), "CH2 passed: offset 0.0 -> -0.7, mean 25.70 -> 25.00");
    EXPECT_NE(com.err.find("new rate, parity and stop bits at its next restart"), std::string::npos)
        << com.err;
    const QJsonObject r = JsonFile(Lines(com.out)[1].substr(std::string("record ").size()));
    EXPECT_EQ(r["before"].toObject()["station"].toInt(), 1);
    const QJsonObject m = r["module"].toObject();
    EXPECT_EQ(m["station"].toInt(), 5);
    EXPECT_EQ(m["baud"].toInt(), 19200);
    EXPECT_EQ(m["parity"].toString(), "even");
    EXPECT_EQ(m["sensor"].toString(), "PT100+K");
    QStringList changed;
    for (const QJsonValue c : r["profile"].toObject()["changes"].toArray())
        changed << c.toObject()["name"].toString() + ": " + c.toObject()["from"].toString() + " -> " +
                       c.toObject()["to"].toString();
    EXPECT_EQ(changed, (QStringList{"sensor: PT100(三线) -> PT100+K", "baud: 9600 -> 19200",
                                    "parity: none -> even", "address: 1 -> 5"}));
    EXPECT_EQ(Run({"--station", "5", "read", "address"}).out, "address 5\n");

    // Without --with-comm the profile's line settings are left alone.
    const Ran plain = Run({"--station", "5", "commission", "--profile", profile, "--record", records});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(Run({"--station", "5", "read", "address"}).out, "address 5\n");

    // A file that is no profile, or one without line settings for
    // --with-comm, is refused before anything is sent.
    const std::string noComm = dir_ + "/plain.json";
    std::ofstream(noComm) << R"({"tk52-profile": 1, "sensor": "PT100+K", "offsets": [0, 0, 0, 0]})";
    const std::string bad = dir_ + "/bad.json";
    std::ofstream(bad) << R"({"tk52-profile": 1, "sensor": "PT99", "offsets": [0, 0, 0, 0]})";
    const int sent = Requests(sim_);
    struct Refusal {
        std::vector<std::string> args;
        std::string said;
    };
    for (const Refusal& c : std::vector<Refusal>{
             {{"--profile", bad}, "\"sensor\": not one of"},
             {{"--profile", noComm, "--with-comm"}, "the file has no line settings"},
             {{"--with-comm"}, "give the profile whose line settings to apply"}}) {
        std::vector<std::string> args = {"--station", "5", "commission", "--record", records};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ran refused = Run(args);
        EXPECT_EQ(refused.status, 64) << refused.err;
        EXPECT_NE(refused.err.find(c.said), std::string::npos) << refused.err;
    }
    // So is a folder the record cannot go into (here below a file).
    const Ran nowhere = Run({"--station", "5", "commission", "--profile", profile, "--with-comm",
                             "--record", profile + "/records"});
    EXPECT_EQ(nowhere.status, 73) << nowhere.err;
    EXPECT_NE(nowhere.err.find("cannot make or write into that folder; nothing was sent"),
              std::string::npos)
        << nowhere.err;
    EXPECT_EQ(Requests(sim_), sent);
}

TEST_F(Ctl, AProfileTheModuleRefusesFailsTheRecordWithItsException) {
    sim_.Start({"--no-drift", "--refuse-writes", "--id", "4660"});
    const std::string profile = dir_ + "/cabinet.json";
    std::ofstream(profile) << R"({"tk52-profile": 1, "sensor": "PT100+K", "offsets": [0.5, 0, 0, 0]})";
    const std::string records = dir_ + "/records";
    const Ran com = Run({"--json", "commission", "--profile", profile, "--record", records});
    EXPECT_EQ(com.status, 1) << com.err;
    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(Lines(com.out).back())).object();
    EXPECT_FALSE(summary["passed"].toBool());
    const QJsonObject r = JsonFile(summary["json"].toString().toStdString());
    EXPECT_FALSE(r["profile"].toObject()["verified"].toBool());
    const QJsonObject check = r["checks"].toArray()[0].toObject();
    EXPECT_FALSE(check["passed"].toBool());
    EXPECT_EQ(check["detail"].toString(),
              "profile apply: set sensor: the module refused: server device failure (04)");
    EXPECT_NE(com.err.find("failed: profile cabinet.json: profile apply: set sensor: the module "
                           "refused: server device failure (04)"),
              std::string::npos)
        << com.err;
    // the module was left as it was
    EXPECT_EQ(r["module"].toObject()["sensor"].toString(), "PT100 3W");
}

TEST_F(Ctl, WatchOverStationsGivesARowEachAndSaysTheSilentOneEachInterval) {
    sim_.Start({"--no-drift", "--address", "1,2", "--temps", "25,24.8,26.1,23.9"});
    const std::string csv = dir_ + "/line.csv";
    const Ran w = Run({"watch", "--stations", "1,2,7", "--interval", "1", "--count", "3",
                       "--timeout", "100", "--retries", "0", "--csv", csv});
    EXPECT_EQ(w.status, 0) << w.err;
    const auto rows = Lines(w.out);
    ASSERT_EQ(rows.size(), 6u) << w.out;
    std::vector<QDateTime> first;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto space = rows[i].find(' ');
        EXPECT_EQ(rows[i].substr(space), i % 2 == 0 ? " 1 25 24.8 26.1 23.9" : " 2 25 24.8 26.1 23.9");
        if (i % 2 == 0)
            first.push_back(QDateTime::fromString(QString::fromStdString(rows[i].substr(0, space)),
                                                  Qt::ISODateWithMs));
    }
    // The interval is held from round to round, the silent station's wait within it.
    for (std::size_t i = 1; i < first.size(); ++i) {
        EXPECT_GE(first[i - 1].msecsTo(first[i]), 900);
        EXPECT_LE(first[i - 1].msecsTo(first[i]), 1600);
    }
    EXPECT_EQ(Count(w.err, "no answer from station 7"), 3u) << w.err;
    EXPECT_EQ(Count(w.err, "no answer"), 3u) << w.err;
    const auto csvLines = Lines(ReadFile(csv));
    ASSERT_EQ(csvLines.size(), 7u);
    EXPECT_EQ(csvLines[0], "time,station,CH1,CH2,CH3,CH4\r");
    EXPECT_NE(csvLines[2].find(",2,25.0,24.8,26.1,23.9\r"), std::string::npos) << csvLines[2];

    const Ran json = Run({"--json", "watch", "--stations", "scan", "--count", "1", "--timeout", "60"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.err.find("tk52ctl: watch: stations 1 2\n"), std::string::npos) << json.err;
    const auto objects = Lines(json.out);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(objects[1])).object()["station"].toInt(), 2);

    // Bad stations are refused before anything is sent.
    const int sent = Requests(sim_);
    for (const char* bad : {"1,1", "0", "1,,2", "248", "all"}) {
        const Ran refused = Run({"watch", "--stations", bad});
        EXPECT_EQ(refused.status, 64) << bad;
        EXPECT_NE(refused.err.find("watch --stations"), std::string::npos) << refused.err;
    }
    EXPECT_EQ(Requests(sim_), sent);
}

// Ctrl-C, a stop, or the terminal that closes (SIGHUP): the watch ends with
// the rows so far, and the port's lock file goes with it.
TEST_F(Ctl, CtrlCAStopOrAHangUpEndsAWatchWithTheRowsSoFar) {
    sim_.Start(kModule);
    // Qt's lock file of the line: named after its path, '/' made '_'.
    std::string lockName = "LCK.." + sim_.link_;
    std::replace(lockName.begin(), lockName.end(), '/', '_');
    const std::string lock = "/var/lock/" + lockName;
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string csv = dir_ + "/log" + std::to_string(sig) + ".csv";
        const std::string out = dir_ + "/out.txt";
        const pid_t pid = WatchInBackground(csv, out, "/dev/null");
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(std::filesystem::exists(lock)) << "the open line holds no lock file " << lock;
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const auto rows = Lines(ReadFile(csv));
        ASSERT_GE(rows.size(), 3u);
        EXPECT_EQ(rows[0], "time,CH1,CH2,CH3,CH4\r");
        EXPECT_EQ(Lines(ReadFile(out)).size(), rows.size() - 1);  // every row made it to both
        EXPECT_FALSE(std::filesystem::exists(lock)) << lock << " is left behind";
    }
}

// The line goes away under a watch (an adapter unplugged; here the module's
// pseudo-terminal hung up): tk52ctl says the port failed and ends, with the
// rows so far, instead of waiting for ever on a write that cannot go out.
TEST_F(Ctl, ALineThatGoesAwayEndsAWatchWithThePortsFailure) {
    sim_.Start(kModule);
    const std::string csv = dir_ + "/log.csv";
    const std::string err = dir_ + "/err.txt";
    const pid_t pid = WatchInBackground(csv, "/dev/null", err);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(sim_.Stop(SIGTERM), 0);
    int status = 0;
    pid_t done = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "tk52ctl still ran 30 s after its line went away";
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 69);
    EXPECT_NE(ReadFile(err).find("tk52ctl: watch: the port failed: "), std::string::npos)
        << ReadFile(err);
    EXPECT_GE(Lines(ReadFile(csv)).size(), 3u);
}

TEST_F(Ctl, ExitStatusesSayWhatWentWrong) {
    sim_.Start(kModule);
    const int before = Requests(sim_);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;  // a piece of the message
    };
    const std::vector<Case> usage = {
        {{"set", "sensor", "nonsense"}, 64, "PT100(三线), PT1000(三线), PT100+K"},
        {{"set", "offset1", "abc"}, 64, "not a number"},
        {{"set", "baud", "43000"}, 64, "not 43000"},
        {{"set", "stop", "3"}, 64, "1, 1.5 or 2"},
        {{"set", "address", "248"}, 64, "1 to 247"},
        {{"set", "colour", "red"}, 64, "offset1 offset2"},
        {{"read", "temp5"}, 64, "temps temp1"},
        {{"frobnicate"}, 64, "unknown command"},
        {{"--baud", "7200", "read"}, 64, "--baud 7200"},
        {{"--station", "0", "read"}, 64, "station 0"},
        {{"scan", "--from", "9", "--to", "3"}, 64, "above"},
        {{"profile", "diff", "/nonexistent.json"}, 64, "cannot read"},
    };
    for (const Case& c : usage) {
        const Ran r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(Requests(sim_), before) << "a usage error sent something";

    const Ran refused = Run({"set", "offset1", "12.8"});
    EXPECT_EQ(refused.status, 65);
    EXPECT_NE(refused.err.find("illegal data value"), std::string::npos) << refused.err;
    const Ran absent = Run({"read"}, dir_ + "/no-such-port");
    EXPECT_EQ(absent.status, 69);
    // the console's reason in English, and the system's
    EXPECT_NE(absent.err.find(": No such device (No such file or directory)\n"), std::string::npos)
        << absent.err;
    // something that is there but no serial port says what it is
    std::ofstream(dir_ + "/notes.txt") << "x";
    // /dev/null under a name of this test's own: the port's lock file is
    // named after the path, and other tests open /dev/null as a port too.
    ASSERT_EQ(::symlink("/dev/null", (dir_ + "/null").c_str()), 0);
    for (const auto& [path, what] : std::vector<std::pair<std::string, std::string>>{
             {"/tmp", "/tmp is a directory, not a serial port\n"},
             {dir_ + "/notes.txt", dir_ + "/notes.txt is a file, not a serial port\n"},
             {dir_ + "/null", dir_ + "/null is a device of another kind, not a serial port\n"}}) {
        const Ran r = Run({"read"}, path);
        EXPECT_EQ(r.status, 69) << path;
        EXPECT_NE(r.err.find(": " + what), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("error code"), std::string::npos) << r.err;
    }
    // a port number with no device mapped to it is a port that is not there;
    // a --port that is neither a number nor a path is a usage error
    const Ran unmapped = RunNoPort({"--port", "COM7", "read"}, {"TK52_PORTS=1=" + sim_.link_});
    EXPECT_EQ(unmapped.status, 69);
    EXPECT_NE(unmapped.err.find("no device is COM7 (the port map: COM1=" + sim_.link_ +
                                "; set TK52_PORTS"),
              std::string::npos)
        << unmapped.err;
    for (const std::string bad : {"COMx", "COM0", "ttyUSB", "-3"}) {
        const Ran r = RunNoPort({"--port", bad, "read"}, {"TK52_PORTS=1=" + sim_.link_});
        EXPECT_EQ(r.status, 64) << bad;
        EXPECT_NE(r.err.find("--port " + bad + ": give a port number"), std::string::npos) << r.err;
    }
    const Ran silent = Run({"--station", "3", "--timeout", "100", "--retries", "1", "read", "id"});
    EXPECT_EQ(silent.status, 75);
    EXPECT_NE(silent.err.find("no answer from station 3"), std::string::npos) << silent.err;

    const Ran help = RunNoPort({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("profile save|apply|diff FILE"), std::string::npos);
    const Ran version = RunNoPort({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("tk52ctl ", 0), 0u) << version.out;
}

TEST_F(Ctl, PortNumbersGoThroughTheConsolesPortMapAndItsSavedSettings) {
    sim_.Start({"--no-drift", "--id", "77"});
    const std::string map = "TK52_PORTS=1=" + dir_ + "/absent,3=" + sim_.link_;
    EXPECT_EQ(RunNoPort({"--port", "COM3", "read", "id"}, {map}).out, "id 77\n");
    EXPECT_EQ(RunNoPort({"--port", "3", "read", "id"}, {map}).out, "id 77\n");
    // no --port: the console's saved port is the first of its list of ports
    // that open (COM3 here), at its saved rate
    std::filesystem::create_directories(dir_ + "/config/TK52 调试软件");
    std::ofstream(dir_ + "/config/TK52 调试软件/TK52 调试软件.ini")
        << "[Config]\nComPort=0\nBaudrate=5\n";
    const Ran saved = RunNoPort({"read", "id"}, {map});
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.out, "id 77\n");
    std::ofstream(dir_ + "/config/TK52 调试软件/TK52 调试软件.ini")
        << "[Config]\nComPort=0\nBaudrate=6\n";
    const Ran wrongRate = RunNoPort({"--timeout", "100", "--retries", "0", "read", "id"}, {map});
    EXPECT_EQ(wrongRate.status, 75);
    EXPECT_NE(wrongRate.err.find("at 19200 bit/s"), std::string::npos) << wrongRate.err;
}

TEST_F(Ctl, SearchFindsThePortAndRateThroughTheConsolesSearch) {
    sim_.Start({"--baud", "19200"});
    const std::string map = "TK52_PORTS=1=" + dir_ + "/absent,3=" + sim_.link_;
    const Ran found = RunNoPort({"search"}, {map});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "COM3 " + sim_.link_ + " 19200\n");
    const Ran json = RunNoPort({"--json", "search", "--ports", "3"}, {map});
    EXPECT_EQ(json.out, "{\"baud\":19200,\"device\":\"" + sim_.link_ + "\",\"port\":\"COM3\"}\n");
    const Ran none = RunNoPort({"search", "--ports", "1-2"}, {map});
    EXPECT_EQ(none.status, 75);
    EXPECT_EQ(none.out, "not found\n");
    EXPECT_EQ(RunNoPort({"search", "--ports", "1-17"}, {map}).status, 64);
}

TEST_F(Ctl, RestartAndResetAreEchoedAndStationZeroOnlyWrites) {
    sim_.Start({"--no-drift"});
    const Ran reset = Run({"reset"});
    EXPECT_EQ(reset.status, 0) << reset.err;
    EXPECT_EQ(reset.out.rfind("Reset accepted: ", 0), 0u) << reset.out;
    const Ran restart = Run({"--json", "restart"});
    EXPECT_EQ(restart.status, 0) << restart.err;
    EXPECT_EQ(restart.out, "{\"restart\":\"sent\"}\n");
    // back after its quiet second; then a write to every module
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const Ran zero = Run({"--station", "0", "--timeout", "2000", "set", "offset2", "1"});
    EXPECT_EQ(zero.status, 0) << zero.err;
    EXPECT_NE(zero.err.find("no answer awaited"), std::string::npos);
    const Ran back = Run({"--timeout", "2000", "read", "offset2"});
    EXPECT_EQ(back.out, "offset2 1 °C\n") << back.err;
}

}  // namespace
}  // namespace tk52
