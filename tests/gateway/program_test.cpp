// tk52-gateway as a program: tk52-sim modules on pseudo-terminals, a real
// Mosquitto on a free port of 127.0.0.1 started and stopped here. Real time,
// with generous waits; nothing here is timed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tk52/sim/SimProgram.h"
#include "tk52/test/Mosquitto.h"
#include "tk52/test/RunProgram.h"

// POSIX leaves this declaration to the program. It stands outside the namespace because inside it
// would name another variable.
extern char** environ;

namespace tk52::gateway {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that is not there reads as an empty string, so a log can be polled before the gateway has
// created it.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Nothing is checked here: text that is not JSON gives an empty object, whose fields read as 0,
// false or an empty string.
QJsonObject Json(const std::string& s) { return QJsonDocument::fromJson(QByteArray::fromStdString(s)).object(); }

// The gateway as a child process, its standard error in a file.
class GatewayProcess {
  public:
    explicit GatewayProcess(std::string dir) : dir_(std::move(dir)) {}
    // Runs when an assertion ends the test early as well, so no gateway outlives its test.
    ~GatewayProcess() { Stop(SIGKILL); }

    // Stop the former process first: its pid is overwritten here. A failed assertion leaves just
    // this method, and the caller goes on.
    void Start(const std::string& config) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        const std::string log = dir_ + "/gateway.log";
        // Opened for appending, so a second run adds to the log of the first and a test can search
        // both.
        posix_spawn_file_actions_addopen(&fa, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        // The pointers in args point into these strings, which therefore have to live until the
        // spawn is done. The list must end with a null pointer.
        std::vector<std::string> argv = {TK52_GATEWAY_PROGRAM, config};
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        // posix_spawn returns the error number itself, with 0 for success, and takes the program's
        // path as it is, without searching PATH.
        ASSERT_EQ(::posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
    }
    // The exit status, -1 when it did not exit by itself.
    int Stop(int sig = SIGTERM) {
        // More than a shortcut: kill() with pid -1 would signal every process this user may
        // signal, and with 0 the test's own process group.
        if (pid_ <= 0) return -1;
        ::kill(pid_, sig);
        int status = 0;
        // A stop waits a few seconds for a slow broker; a loaded machine adds to it.
        for (int i = 0; i < 1200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(25ms);
        // If the loop has already collected the child, waitpid returns -1 here and the status
        // stays as it was. A 0 means it still runs after 1200 waits of 25 ms, about 30 seconds,
        // and it is killed.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        // The pid may be given to another process from now on, so it is forgotten; a further
        // Stop() returns -1.
        pid_ = -1;
        // A process ended by a signal has no exit status. A test that expects 0 therefore also
        // checks that the gateway handles SIGTERM and leaves by itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Log() const { return ReadFile(dir_ + "/gateway.log"); }
    bool WaitLog(const std::string& text, std::chrono::milliseconds wait = 20s) const {
        // The whole file is searched each time, so a line from an earlier run counts too. Wait for
        // text that the new run alone writes, or remove the log first.
        for (auto until = std::chrono::steady_clock::now() + wait; std::chrono::steady_clock::now() < until;) {
            if (Log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

  private:
    std::string dir_;
    pid_t pid_ = -1;
};

class GatewayProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name into this array, so it cannot be a pointer to a literal.
        char tmpl[] = "/tmp/tk52-gateway-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override {
        // The gateway has to be gone before its folder is, or it could still write its log and
        // journal there.
        gateway_.reset();
        fs::remove_all(dir_);
    }

    // Three modules on one line: the second with an open sensor on channel 2.
    void StartSim(std::vector<std::string> extra = {}) {
        // Fixed temperatures without drift let the tests compare values exactly. The arguments of
        // a test follow these.
        std::vector<std::string> args = {"--address", "1,2,3", "--no-drift", "--temps", "25.3,24.8,26.1,23.9"};
        args.insert(args.end(), extra.begin(), extra.end());
        ASSERT_EQ(sim_.Start(args), "");
    }

    std::string Config(int brokerPort, const std::string& brokerExtra = "", double interval = 0.2,
                       const std::string& moduleExtra = "") {
        std::ostringstream s;
        // Call StartSim() first, since the port comes from the simulator: its link, or its path
        // when it has no link. brokerExtra stands before [[line]] because a TOML key belongs to
        // the header above it; each extra must end with a newline.
        s << "name = \"hall-2\"\nstats_interval = 1\n[broker]\nhost = \"127.0.0.1\"\nport = " << brokerPort
          << "\njournal = \"" << dir_ << "/journal\"\nretry_max = 1\n" << brokerExtra << "[[line]]\nport = \""
          << (sim_.Link().empty() ? sim_.Path() : sim_.Link()) << "\"\n";
        // moduleExtra goes to the first module alone, so a write permission given there leaves
        // oven-2 and oven-3 without one.
        for (int m = 1; m <= 3; ++m)
            s << "[[line.module]]\nstation = " << m << "\nname = \"oven-" << m << "\"\ninterval = " << interval << "\n"
              << (m == 1 ? moduleExtra : "");
        const std::string path = dir_ + "/gateway.toml";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a gateway reads it.
        std::ofstream(path) << s.str();
        return path;
    }

    GatewayProcess& Gateway() {
        // Made once and kept, so a test can stop the gateway and start it again on the same
        // folder, journal and log.
        if (!gateway_) gateway_ = std::make_unique<GatewayProcess>(dir_);
        return *gateway_;
    }

    // The states of `module` that came, by their times, in order of arrival.
    static std::vector<std::string> Times(const std::vector<test::Message>& all, const std::string& module) {
        // The times stay strings. With a fixed width and the same offset throughout, their
        // alphabetical order is their order in time.
        std::vector<std::string> t;
        for (const auto& m : all)
            if (m.topic == "tk52/hall-2/" + module + "/state") t.push_back(Json(m.payload)["time"].toString().toStdString());
        return t;
    }
    static std::size_t Count(const std::vector<test::Message>& all, const std::string& topic) {
        return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [&](auto& m) { return m.topic == topic; }));
    }
    // Every time once, each later than the one before.
    static void ExpectOnceInOrder(const std::vector<std::string>& times) {
        const std::set<std::string> unique(times.begin(), times.end());
        EXPECT_EQ(unique.size(), times.size()) << "a reading came twice";
        // is_sorted accepts equal neighbours, so it takes the count of unique times above to rule
        // out repeats.
        EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << "readings out of order";
    }

    std::string dir_;
    sim::SimProgram sim_{TK52_SIM_PROGRAM};
    std::unique_ptr<GatewayProcess> gateway_;
};

TEST_F(GatewayProgram, ThreeModulesArriveOnTheirTopicsWithDiscoveryWhenAsked) {
    test::Mosquitto broker;
    ASSERT_EQ(broker.Start(), "");
    StartSim({"--open", "2"});
    // Subscribed before the gateway starts, so that its first messages are seen as well.
    test::Subscriber sub(broker.Port(), {"tk52/#", "homeassistant/#"});
    ASSERT_TRUE(sub.WaitReady());
    Gateway().Start(Config(broker.Port(), "discovery = true\n"));
    ASSERT_TRUE(sub.WaitFor([&](auto& m) {
        return Count(m, "tk52/hall-2/oven-1/state") >= 2 && Count(m, "tk52/hall-2/oven-2/state") >= 2 &&
               Count(m, "tk52/hall-2/oven-3/state") >= 2;
    })) << Gateway().Log();
    for (int m = 1; m <= 3; ++m) {
        SCOPED_TRACE(m);
        const auto states = sub.On("tk52/hall-2/oven-" + std::to_string(m) + "/state");
        const QJsonObject o = Json(states.back().payload);
        EXPECT_EQ(o["temp1"].toDouble(), 25.3);
        EXPECT_TRUE(o["temp2"].isNull());
        EXPECT_EQ(o["temp3"].toDouble(), 26.1);
        EXPECT_EQ(o["temp4"].toDouble(), 23.9);
        EXPECT_EQ(o["open"].toArray(), QJsonArray({2}));
        EXPECT_EQ(o["station"].toInt(), m);
        // The IDs follow the station: 14972, 14973 and 14974.
        EXPECT_EQ(o["id"].toInt(), 14972 + m - 1);
        EXPECT_EQ(o["line"].toString().toStdString(), sim_.Link());
        const auto avail = sub.On("tk52/hall-2/oven-" + std::to_string(m) + "/availability");
        ASSERT_FALSE(avail.empty());
        EXPECT_EQ(avail.back().payload, "online");
    }
    // Retained: there for a subscriber that comes later.
    test::Subscriber late(broker.Port(), {"homeassistant/#"});
    // Three modules with four channels each make twelve messages.
    ASSERT_TRUE(late.WaitFor([](auto& m) { return m.size() >= 12; }));
    std::size_t discovery = 0;
    for (const auto& m : late.Messages())
        if (m.topic.rfind("homeassistant/sensor/tk52_hall-2/", 0) == 0) {
            ++discovery;
            // A broker sets this flag on a stored message it delivers for a new subscription,
            // which shows that the message was kept and is not a fresh one.
            EXPECT_TRUE(m.retain);
        }
    EXPECT_EQ(discovery, 12u);
    // The statistics, and one log line per change, none per reading.
    const auto oven2Readings = [](const std::vector<test::Message>& m) {
        // Searched from the end for the latest statistics; -1 means that none have come yet, which
        // also fails the wait below.
        for (auto it = m.rbegin(); it != m.rend(); ++it)
            if (it->topic == "tk52/hall-2/stats")
                return Json(it->payload)["modules"].toObject()["oven-2"].toObject()["readings"].toInt();
        return -1;
    };
    // The statistics come at their own interval of a second, so the count may lag behind the
    // states already seen.
    ASSERT_TRUE(sub.WaitFor([&](auto& m) { return oven2Readings(m) >= 2; }));
    EXPECT_EQ(Json(sub.On("tk52/hall-2/stats").back().payload)["dropped"].toInt(), 0);
    EXPECT_EQ(Gateway().Stop(), 0);
    const std::string log = Gateway().Log();
    // Each module has delivered at least two readings by now, and more as the test ran on; a line
    // per reading would soon pass this limit.
    EXPECT_LT(std::count(log.begin(), log.end(), '\n'), 12) << log;
    // Gone: said offline, the gateway's own status too. (The broker may take
    // the new subscription before the last of what the gateway sent: the
    // latest of each topic counts.)
    test::Subscriber after(broker.Port(), {"tk52/hall-2/status", "tk52/hall-2/oven-1/availability"});
    const auto latest = test::Latest;
    EXPECT_TRUE(after.WaitFor([&](auto& m) {
        return latest(m, "tk52/hall-2/status") == "offline" && latest(m, "tk52/hall-2/oven-1/availability") == "offline";
    })) << latest(after.Messages(), "tk52/hall-2/status") << " " << latest(after.Messages(), "tk52/hall-2/oven-1/availability");
}

TEST_F(GatewayProgram, ModulesBehindADeviceServerAreReadOverTcp) {
    test::Mosquitto broker;
    ASSERT_EQ(broker.Start(), "");
    // Port 0 lets the system pick a free one; Path() then names the port that was picked.
    StartSim({"--tcp", "127.0.0.1:0"});
    ASSERT_EQ(sim_.Path().rfind("tcp://127.0.0.1:", 0), 0u) << sim_.Path();
    test::Subscriber sub(broker.Port(), {"tk52/#"});
    ASSERT_TRUE(sub.WaitReady());
    Gateway().Start(Config(broker.Port()));
    ASSERT_TRUE(sub.WaitFor([](auto& m) { return Count(m, "tk52/hall-2/oven-3/state") >= 2; })) << Gateway().Log();
    const QJsonObject o = Json(sub.On("tk52/hall-2/oven-3/state").back().payload);
    EXPECT_EQ(o["temp1"].toDouble(), 25.3);
    // There is no link to a TCP port, so Config() wrote the path as the port and the states repeat
    // it.
    EXPECT_EQ(o["line"].toString().toStdString(), sim_.Path());
    EXPECT_EQ(Gateway().Stop(), 0);
}

TEST_F(GatewayProgram, ABrokerOutageLosesNoReadingAndTheLastWillSaysOffline) {
    test::Mosquitto broker;
    ASSERT_EQ(broker.Start(), "");
    StartSim();
    // A subscriber whose session the broker keeps across its restart.
    auto sub = std::make_unique<test::Subscriber>(broker.Port(), std::vector<std::string>{"tk52/#"}, "historian");
    ASSERT_TRUE(sub->WaitReady());
    Gateway().Start(Config(broker.Port()));
    ASSERT_TRUE(sub->WaitFor([](auto& m) { return Count(m, "tk52/hall-2/oven-3/state") >= 3; })) << Gateway().Log();
    // Stopped while the gateway goes on reading: what was under way then is
    // sent again in the gateway's session and passed on once.
    sub->Close();
    broker.Stop();
    // At one reading in 0.2 seconds, about twelve readings per module fall into the outage.
    std::this_thread::sleep_for(2500ms);
    // The gateway keeps its configuration file, so the broker has to come back on the same port.
    ASSERT_EQ(broker.Start(), "");
    test::Subscriber back(broker.Port(), {"tk52/#"}, "historian");
    ASSERT_TRUE(Gateway().WaitLog("journalled readings")) << Gateway().Log();
    std::this_thread::sleep_for(1s);
    // On a stop the gateway's "offline" status comes last. Waiting for it below shows that what
    // was published before has arrived too.
    EXPECT_EQ(Gateway().Stop(), 0);
    // The last statistics count every reading taken: each arrived once, in order.
    ASSERT_TRUE(back.WaitFor(
        [](auto& m) { return !m.empty() && m.back().topic == "tk52/hall-2/status" && m.back().payload == "offline"; }));
    // What the first subscription had not acknowledged comes again to its
    // session (the broker's doing, not the gateway's): the first session's
    // readings and the new ones of the second, together.
    auto all = sub->Messages();
    for (const auto& m : back.Messages()) {
        const bool again = std::any_of(all.begin(), all.end(), [&](auto& x) { return x.topic == m.topic && x.payload == m.payload; });
        if (!again || m.topic.find("/state") == std::string::npos) all.push_back(m);
    }
    // The counts come from the gateway itself, so readings that were taken but did not arrive show
    // as a difference.
    const QJsonObject stats = Json(back.On("tk52/hall-2/stats").back().payload);
    for (int m = 1; m <= 3; ++m) {
        SCOPED_TRACE(m);
        const std::string name = "oven-" + std::to_string(m);
        const auto taken = stats["modules"].toObject()[QString::fromStdString(name)].toObject()["readings"].toInt();
        const auto times = Times(all, name);
        ExpectOnceInOrder(times);
        EXPECT_EQ(times.size(), static_cast<std::size_t>(taken)) << "readings missing";
    }
    // Zero here means that the broker has acknowledged everything that was journalled.
    EXPECT_EQ(stats["journal"].toInt(), 0);
    EXPECT_EQ(stats["dropped"].toInt(), 0);
    const std::string log = Gateway().Log();
    EXPECT_NE(log.find("readings go to the journal"), std::string::npos) << log;

    // A gateway that dies: the broker says so through its last will.
    Gateway().Start(Config(broker.Port()));
    // The run before ended with the status "offline", so a state in last place can come from the
    // new process alone.
    ASSERT_TRUE(back.WaitFor([](auto& m) { return !m.empty() && m.back().topic == "tk52/hall-2/oven-1/state"; }));
    // SIGKILL cannot be caught, so the gateway has no chance to say "offline" itself; the message
    // must come from the broker.
    Gateway().Stop(SIGKILL);
    ASSERT_TRUE(back.WaitFor(
        [](auto& m) { return !m.empty() && m.back().topic == "tk52/hall-2/status" && m.back().payload == "offline"; },
        60s));
}

TEST_F(GatewayProgram, ReadingsJournalledAcrossARestartOfTheGatewayArriveOnceInOrder) {
    test::Mosquitto broker;  // not running yet: the gateway starts into an outage
    StartSim();
    // The broker's port is already known although the broker has not been started, so the gateway
    // can be pointed at it.
    const std::string config = Config(broker.Port());
    Gateway().Start(config);
    ASSERT_TRUE(Gateway().WaitLog("oven-3 (station 3) answers")) << Gateway().Log();
    // Some seven readings per module at 0.2 seconds each go to the journal in this time.
    std::this_thread::sleep_for(1500ms);
    // A stop must succeed although the broker was never reached; what was read stays on disk.
    EXPECT_EQ(Gateway().Stop(), 0);
    Gateway().Start(config);
    ASSERT_TRUE(Gateway().WaitLog(" from before; they go first")) << Gateway().Log();
    // The second run adds about five more per module before the broker appears.
    std::this_thread::sleep_for(1s);
    ASSERT_EQ(broker.Start(), "");
    // Subscribed before the gateway's next try (a second at the most).
    test::Subscriber sub(broker.Port(), {"tk52/#"}, "historian");
    ASSERT_TRUE(sub.WaitReady());
    // The two outages account for roughly twelve readings, so fifteen also takes in some that were
    // read after the connection was made.
    ASSERT_TRUE(sub.WaitFor([](auto& m) { return Count(m, "tk52/hall-2/oven-1/state") >= 15; })) << Gateway().Log();
    EXPECT_EQ(Gateway().Stop(), 0);
    ASSERT_TRUE(sub.WaitFor(
        [](auto& m) { return !m.empty() && m.back().topic == "tk52/hall-2/status" && m.back().payload == "offline"; }));
    for (int m = 1; m <= 3; ++m) {
        SCOPED_TRACE(m);
        const auto times = Times(sub.Messages(), "oven-" + std::to_string(m));
        ExpectOnceInOrder(times);
        // Both runs' readings: the first run's while the broker was away too.
        EXPECT_GE(times.size(), 10u);
    }
}

TEST_F(GatewayProgram, WritesReachTheModuleOnlyWhenAllowedAndValid) {
    test::Mosquitto broker;
    ASSERT_EQ(broker.Start(), "");
    // The simulator's log shows what really went over the line; writes() below counts from it.
    StartSim({"--log"});
    test::Subscriber sub(broker.Port(), {"tk52/#"});
    ASSERT_TRUE(sub.WaitReady());
    Gateway().Start(Config(broker.Port(), "", 0.3, "writes = [\"offset1\"]\n"));
    ASSERT_TRUE(sub.WaitFor([](auto& m) { return Count(m, "tk52/hall-2/oven-1/state") >= 1; })) << Gateway().Log();
    std::this_thread::sleep_for(300ms);  // its subscription to set is in
    const std::string set = "tk52/hall-2/oven-1/set", result = "tk52/hall-2/oven-1/result";
    const std::vector<std::pair<std::string, std::string>> refused = {
        {R"({"offset2": 1})", "not in its writes"},
        {R"({"offset1": 20})", "out of range"},
        {R"({"offset1": )", "malformed JSON"},
        {R"({"station": 9})", "not written from the broker"},
    };
    for (const auto& [payload, why] : refused) {
        SCOPED_TRACE(payload);
        // Counted before publishing, so the wait ends with the answer to this request and not with
        // the one before it.
        const std::size_t before = Count(sub.Messages(), result);
        sub.Publish(set, payload);
        ASSERT_TRUE(sub.WaitFor([&](auto& m) { return Count(m, result) > before; }));
        const QJsonObject r = Json(sub.On(result).back().payload);
        EXPECT_FALSE(r["ok"].toBool());
        EXPECT_NE(r["error"].toString().toStdString().find(why), std::string::npos) << r["error"].toString().toStdString();
    }
    const auto writes = [this] {
        std::size_t n = 0;
        std::istringstream in(sim_.Log());
        // In "request 01 06 ..." the word and its space take 8 characters and the address 2, so "
        // 06 " has to start at offset 10. This finds the function byte for writing and passes over
        // a 06 further on in the frame.
        for (std::string line; std::getline(in, line);)
            if (line.find("request ") != std::string::npos && line.find(" 06 ", line.find("request ")) ==
                                                                      line.find("request ") + 10)
                ++n;
        return n;
    };
    EXPECT_EQ(writes(), 0u) << "a refused write went to the line";
    // A write cut short by its time on a busy machine says so; it is asked again then.
    QJsonObject ok;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::size_t before = Count(sub.Messages(), result);
        sub.Publish(set, R"({"offset1": -0.3})");
        ASSERT_TRUE(sub.WaitFor([&](auto& m) { return Count(m, result) > before; }));
        ok = Json(sub.On(result).back().payload);
        // indexOf gives -1 when the text is missing, so success or any other error ends the loop.
        // Three attempts are the most.
        if (ok["error"].toString().indexOf("only in part") < 0) break;
    }
    EXPECT_TRUE(ok["ok"].toBool()) << ok["error"].toString().toStdString();
    EXPECT_EQ(ok["written"].toObject()["offset1"].toDouble(), -0.3);
    // At least one and not exactly one, because a repeated attempt writes again.
    EXPECT_GE(writes(), 1u);
    // The module took it: its readings show the offset.
    ASSERT_TRUE(sub.WaitFor([](auto& m) {
        // 25.3 with an offset of -0.3 is 25.0. Readings taken before the write still show 25.3, so
        // the wait goes on until a newer one comes.
        return !m.empty() && m.back().topic == "tk52/hall-2/oven-1/state" && Json(m.back().payload)["temp1"].toDouble() == 25.0;
    }));
}

// A certificate authority made here, a broker certificate it signs, and a
// second authority that signed nothing of the broker's.
void MakeCertificates(const std::string& dir) {
    // A failed assertion in here leaves just this lambda: the remaining commands still run, and
    // the test is marked as failed.
    const auto run = [](const std::vector<std::string>& argv) {
        const Ran r = RunProgram(argv);
        ASSERT_EQ(r.status, 0) << r.output;
    };
    // Both authorities sign themselves. -nodes leaves the keys without a passphrase, so openssl
    // does not stop to ask for one.
    for (const char* ca : {"ca", "other-ca"})
        run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
             std::string("/CN=tk52 test ") + ca, "-keyout", dir + "/" + ca + ".key", "-out", dir + "/" + ca + ".pem"});
    // Just a key and a signing request; the certificate is made from them in the last step.
    run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", dir + "/server.key",
         "-out", dir + "/server.csr"});
    // The gateway connects to an IP address, and a certificate is matched to that through an IP
    // entry among its alternative names.
    std::ofstream(dir + "/ext") << "subjectAltName=IP:127.0.0.1\n";
    run({"openssl", "x509", "-req", "-in", dir + "/server.csr", "-CA", dir + "/ca.pem", "-CAkey", dir + "/ca.key",
         "-CAcreateserial", "-days", "2", "-extfile", dir + "/ext", "-out", dir + "/server.pem"});
}

TEST_F(GatewayProgram, TlsAndALoginSayWhatIsWrongAndTryAgain) {
    MakeCertificates(dir_);
    {
        // -c creates the file and -b takes the password from the command line, so nothing is asked
        // for.
        const Ran r = RunProgram({"mosquitto_passwd", "-b", "-c", dir_ + "/passwd", "hall-2", "right"});
        ASSERT_EQ(r.status, 0) << r.output;
    }
    test::Mosquitto broker({"cafile " + dir_ + "/ca.pem", "certfile " + dir_ + "/server.pem",
                            "keyfile " + dir_ + "/server.key", "password_file " + dir_ + "/passwd",
                            "allow_anonymous false"});
    ASSERT_EQ(broker.Start(), "") << broker.Log();
    StartSim();
    struct Case {
        const char* what;
        const char* ca;
        const char* password;
        const char* says;
    };
    // Each failing case differs from the first in one thing, the password or the authority. As the
    // first one connects, the failure must come from that difference.
    const Case cases[] = {
        {"all right", "ca.pem", "right", "connected to broker 127.0.0.1:" },
        {"wrong password", "ca.pem", "wrong", "the broker refused the login of user \"hall-2\""},
        {"unknown authority", "other-ca.pem", "right", "the broker's certificate did not verify against ca_file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file ends with a newline, as one written by an editor would, and the first case
        // shows that it is not taken as part of the password.
        std::ofstream(dir_ + "/pass") << c.password << "\n";
        // WaitLog() would otherwise find lines from the case before. The gateway of that case has
        // been stopped by then, so nothing still writes to the file.
        fs::remove(dir_ + "/gateway.log");
        Gateway().Start(Config(broker.Port(), "user = \"hall-2\"\npassword_file = \"" + dir_ + "/pass\"\nca_file = \"" +
                                                  dir_ + "/" + c.ca + "\"\n"));
        ASSERT_TRUE(Gateway().WaitLog(c.says)) << Gateway().Log();
        // With retry_max at one second, 2.5 seconds leave time for further attempts, which must
        // not repeat the message.
        if (std::string(c.what) != "all right") {
            // Tried again (the broker sees a second attempt) without a second line.
            std::this_thread::sleep_for(2500ms);
            const std::string log = Gateway().Log();
            std::size_t lines = 0;
            // Searching on from one character after a match finds the next one and keeps the loop
            // from standing still.
            for (std::size_t at = log.find(c.says); at != std::string::npos; at = log.find(c.says, at + 1)) ++lines;
            EXPECT_EQ(lines, 1u) << log;
            EXPECT_NE(log.find("trying again with backoff"), std::string::npos);
        }
        // The words used as passwords must not occur in any log message here, or this check fails
        // without a leak.
        EXPECT_EQ(Gateway().Log().find(c.password), std::string::npos) << "the password is in the log";
        // Each round ends its gateway before the next Start(), which would otherwise lose track of
        // the process.
        EXPECT_EQ(Gateway().Stop(), 0);
    }
}

TEST_F(GatewayProgram, CheckNamesEveryMistakeAndStartsNothing) {
    const std::string path = dir_ + "/bad.toml";
    std::ofstream(path) << "name = \"hall\"\n[broker]\nport = 0\n[[line]]\nport = \"/dev/ttyUSB0\"\nbaud = 9601\n"
                           "[[line.module]]\nstation = 1\nname = \"m\"\nwrites = [\"parity\"]\n";
    const Ran bad = RunProgram({TK52_GATEWAY_PROGRAM, "--check", path});
    EXPECT_EQ(bad.status, 78);
    EXPECT_NE(bad.err.find(path + ":3: broker.port: must be a whole number from 1 to 65535"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find(path + ":6: line[1].baud: must be one of"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find(path + ":10: line[1].module[1].writes[1]: \"parity\" is never written"), std::string::npos)
        << bad.err;
    // Run on a bad file: the same, and nothing starts.
    const Ran run = RunProgram({TK52_GATEWAY_PROGRAM, path});
    EXPECT_EQ(run.status, 78);
    // Running on a bad file has to report exactly what --check reports.
    EXPECT_EQ(run.err, bad.err);
    EXPECT_FALSE(fs::exists(dir_ + "/journal"));
    // This replaces the bad file. It has no [broker] section at all, so the gateway must accept a
    // configuration without one.
    std::ofstream(path) << "name = \"hall\"\n[[line]]\nport = \"/dev/ttyUSB0\"\n[[line.module]]\nstation = 1\nname = \"m\"\n";
    const Ran good = RunProgram({TK52_GATEWAY_PROGRAM, "--check", path});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.out.find("good: 1 line, 1 module,"), std::string::npos) << good.out;
    // Without a file there is nothing to check, and the status differs from the 78 for a file with
    // mistakes.
    EXPECT_EQ(RunProgram({TK52_GATEWAY_PROGRAM}).status, 64);
}

}  // namespace
}  // namespace tk52::gateway
