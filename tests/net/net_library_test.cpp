// Ports on a serial device server across the network: the URL forms and the
// port map, and every failure of a connection with the operator's words,
// against small servers of the test's own on 127.0.0.1 (real sockets, the
// real Qt event loop: generous margins). Names are resolved through the
// library's resolver seam only.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk52/core/Client.h"
#include "tk52/core/ConsoleCore.h"
#include "tk52/test/Box.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Codec.h"
#include "tk52/serial/ConsoleSerialLibrary.h"
#include "tk52/serial/cComm.h"
#include "tk52/test/HostRecord.h"
#include "tk52/test/QtApp.h"
#include "ScriptServer.h"

namespace tk52 {
namespace {

ByteArray Frame(const std::string& text) {
    return BuildFrame(text).value_or(ByteArray{});
}

// The console's port object on the console's library, as the program makes them.
class NetPort : public ::testing::Test {
  protected:
    void SetUp() override { test::EnsureApp(); }

    void Make(ConsoleSerialLibrary::PortMap map, NetTiming timing = {1500, 200}) {
        lib = std::make_unique<ConsoleSerialLibrary>(
            std::move(map), timing, [this](const std::string& host, int timeoutMs) {
                lookups.push_back(host);
                lookupTimeout = timeoutMs;
                if (host == "modules.plant.test") return std::vector<std::string>{"127.0.0.1"};
                return std::vector<std::string>{};
            });
        lib->SetReadyReadHandler([this](std::int32_t port) { notified.push_back(port); });
        timer = loop.CreateTimer();
        comm = std::make_unique<cComm>(loop, *lib);
        comm->InitObject(*timer);
        conn = comm->OnComm.connect([this] { frames.push_back(comm->GetData()); });
    }
    void TearDown() override {
        comm.reset();
        lib.reset();
    }

    // OpenComm at 9600 8N1, and how long it took.
    std::int32_t Open(int port, std::int64_t* ms = nullptr, std::int32_t rate = 9600) {
        QElapsedTimer t;
        t.start();
        const std::int32_t r = comm->OpenComm(port, rate, 0, 0);
        if (ms != nullptr) *ms = t.elapsed();
        return r;
    }

    QtCoreEventLoop loop;
    std::unique_ptr<ConsoleSerialLibrary> lib;
    std::unique_ptr<Timer> timer;
    std::unique_ptr<cComm> comm;
    Connection conn;
    std::vector<ByteArray> frames;
    std::vector<std::string> lookups;
    int lookupTimeout = 0;
    std::vector<std::int32_t> notified;
};

TEST(NetAddress, UrlForms) {
    struct Case {
        const char* text;
        bool ok;
        NetAddress::Kind kind;
        const char* host;
        int port;
        const char* why;
    };
    using K = NetAddress::Kind;
    const Case cases[] = {
        {"tcp://127.0.0.1:5020", true, K::Raw, "127.0.0.1", 5020, ""},
        {"RFC2217://plc-3.plant:2217/", true, K::Rfc2217, "plc-3.plant", 2217, ""},
        {"tcp://[::1]:65535", true, K::Raw, "::1", 65535, ""},
        {"tcp://plc", false, K::Raw, "", 0, "no port"},
        {"tcp://plc:", false, K::Raw, "", 0, "no port"},
        {"tcp://[::1]", false, K::Raw, "", 0, "no port"},
        {"tcp://plc:0", false, K::Raw, "", 0, "the port is not 1 to 65535"},
        {"tcp://plc:65536", false, K::Raw, "", 0, "the port is not 1 to 65535"},
        {"tcp://plc:50x", false, K::Raw, "", 0, "the port is not a number"},
        {"tcp://plc:-1", false, K::Raw, "", 0, "the port is not a number"},
        {"telnet://plc:23", false, K::Raw, "", 0, "unknown scheme (tcp:// or rfc2217://)"},
        {"tcp://pl c:502", false, K::Raw, "", 0, "spaces in the address"},
        {"tcp://:502", false, K::Raw, "", 0, "no host"},
        {"tcp://::1:502", false, K::Raw, "", 0, "an IPv6 address goes in brackets: [::1]:PORT"},
        {"tcp://plc/line:502", false, K::Raw, "", 0, "a path after the host"},
    };
    for (const auto& c : cases) {
        std::string why;
        const auto a = ParseNetAddress(c.text, &why);
        ASSERT_EQ(a.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(a->kind, c.kind) << c.text;
            EXPECT_EQ(a->host, c.host) << c.text;
            EXPECT_EQ(a->port, c.port) << c.text;
        } else {
            EXPECT_EQ(why, c.why) << c.text;
        }
    }
    EXPECT_TRUE(IsNetworkEntry("tcp://plc:1"));
    EXPECT_TRUE(IsNetworkEntry("ftp://plc"));
    EXPECT_FALSE(IsNetworkEntry("/dev/ttyUSB0"));
    EXPECT_FALSE(IsNetworkEntry("/tmp/a://b"));
}

// Malformed entries are each named in the port map's message; the others are
// used, and the network ones are listed without a connection being made.
TEST_F(NetPort, PortMapNamesEveryMalformedEntryAndUsesTheRest) {
    setenv("TK52_PORTS",
           "1=/tmp/tk52-no-such-line, 2=tcp://127.0.0.1:5020, 3=tcp://plc, 4=tcp://plc:0,"
           "5=rfc2217://plc:70000, 6=udp://plc:502, 7=tcp://pl c:502, 8=rfc2217://[::1]:2217,"
           "x=/dev/ttyS0, 9=tcp://modules.plant.test:4001",
           1);
    MemorySettingsStore settings;
    ConsoleSerialLibrary fromEnv(settings);
    unsetenv("TK52_PORTS");
    const ConsoleSerialLibrary::PortMap used = {{1, "/tmp/tk52-no-such-line"},
                                                {2, "tcp://127.0.0.1:5020"},
                                                {8, "rfc2217://[::1]:2217"},
                                                {9, "tcp://modules.plant.test:4001"}};
    EXPECT_EQ(fromEnv.Ports(), used);
    const std::string message = fromEnv.PortMapMessage();
    for (const char* named :
         {"3=tcp://plc (no port)", "4=tcp://plc:0 (the port is not 1 to 65535)",
          "5=rfc2217://plc:70000 (the port is not 1 to 65535)",
          "6=udp://plc:502 (unknown scheme (tcp:// or rfc2217://))",
          "7=tcp://pl c:502 (spaces in the address)", "x=/dev/ttyS0"})
        EXPECT_NE(message.find(named), std::string::npos) << named << " in: " << message;
    EXPECT_EQ(fromEnv.DevicePath(9), "tcp://modules.plant.test:4001");

    Make(fromEnv.Ports());
    std::vector<std::int32_t> list;
    EXPECT_EQ(comm->GetComPortList(list), 3);
    EXPECT_EQ(std::vector<std::int32_t>(list.begin(), list.begin() + 3),
              (std::vector<std::int32_t>{2, 8, 9}));
    EXPECT_TRUE(lookups.empty()) << "listing looked up " << lookups.front();

    MemorySettingsStore clean;
    setenv("TK52_PORTS", "1=tcp://127.0.0.1:5020", 1);
    EXPECT_EQ(ConsoleSerialLibrary(clean).PortMapMessage(), "");
    unsetenv("TK52_PORTS");
}

TEST(NetTimingSettings, DefaultsAndBounds) {
    MemorySettingsStore s;
    EXPECT_EQ(ConsoleSerialLibrary::TimingOf(s).connectTimeoutMs, 3000);
    EXPECT_EQ(ConsoleSerialLibrary::TimingOf(s).replyAllowanceMs, 200);
    s.SetValue(ConsoleSerialLibrary::kKeyConnectTimeout, "800");
    s.SetValue(ConsoleSerialLibrary::kKeyReplyAllowance, "0");
    EXPECT_EQ(ConsoleSerialLibrary::TimingOf(s).connectTimeoutMs, 800);
    EXPECT_EQ(ConsoleSerialLibrary::TimingOf(s).replyAllowanceMs, 200);
    s.SetValue(ConsoleSerialLibrary::kKeyConnectTimeout, "60001");
    s.SetValue(ConsoleSerialLibrary::kKeyReplyAllowance, "50ms");
    EXPECT_EQ(ConsoleSerialLibrary::TimingOf(s).connectTimeoutMs, 3000);
    EXPECT_EQ(ConsoleSerialLibrary::TimingOf(s).replyAllowanceMs, 200);
}

// The reply allowance lengthens the time a reply may take on a network port only.
TEST_F(NetPort, ReplyAllowanceOnNetworkPortsOnly) {
    Make({{1, "/tmp/tk52-no-such-line"}, {2, "tcp://127.0.0.1:5020"}}, {1500, 350});
    comm->OpenComm(1, 9600, 0, 0);
    const int local = comm->FrameEndMs();
    comm->CloseComm();
    comm->OpenComm(2, 9600, 0, 0);  // refused or not: the port number counts
    EXPECT_EQ(comm->FrameEndMs(), local + 350);
}

TEST_F(NetPort, NameThatDoesNotResolve) {
    Make({{1, "tcp://plc.nowhere.test:502"}});
    EXPECT_EQ(Open(1), cComm::kOpenFailed);
    EXPECT_EQ(test::Said(comm->OpenFailureReason()), "网络串口服务器的主机名无法解析");
    EXPECT_EQ(lookups, std::vector<std::string>{"plc.nowhere.test"});
    EXPECT_EQ(lookupTimeout, 1500);
    EXPECT_FALSE(comm->PortOpen());
}

TEST_F(NetPort, RefusedConnection) {
    int port = 0;
    {
        ScriptServer gone(nullptr);
        port = gone.Port();
    }  // nothing listens there now
    Make({{1, "tcp://127.0.0.1:" + std::to_string(port)},
          {2, "rfc2217://127.0.0.1:" + std::to_string(port)}});
    for (int n : {1, 2}) {
        EXPECT_EQ(Open(n), cComm::kOpenFailed) << n;
        EXPECT_EQ(test::Said(comm->OpenFailureReason()), "网络串口服务器拒绝连接") << n;
    }
}

// A server whose queue of connections is full lets a connection neither
// through nor fail: the open gives up at the connect time-out.
TEST_F(NetPort, NoAnswerWithinTheConnectTimeOut) {
    ScriptServer full(nullptr, 0);
    // Fill the listen queue (never accepted).
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
        const int s = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(full.Port()));
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(s);
    }
    test::RunFor(200);
    Make({{1, full.Url("tcp")}}, {700, 200});
    std::int64_t ms = 0;
    EXPECT_EQ(Open(1, &ms), cComm::kOpenFailed);
    EXPECT_EQ(test::Said(comm->OpenFailureReason()), "网络串口服务器在连接时限内没有应答");
    EXPECT_GE(ms, 600);
    EXPECT_LT(ms, 700 + 1000);  // never much beyond the time-out
    for (int s : fillers) close(s);
}

// RFC 2217: a server that takes the connection and never confirms the line
// settings fails the open at the connect time-out; one that answers the rate
// with another refuses the setting. Raw TCP has nothing to confirm.
TEST_F(NetPort, LineSettingsNotConfirmedOrRefused) {
    ScriptServer silent(HoldUntilStop);
    ScriptServer other(LineFixedAt9600);
    Make({{1, silent.Url("rfc2217")}, {2, other.Url("rfc2217")}, {3, silent.Url("tcp")}}, {800, 200});
    std::int64_t ms = 0;
    EXPECT_EQ(Open(1, &ms), cComm::kOpenFailed);
    EXPECT_EQ(test::Said(comm->OpenFailureReason()), "网络串口服务器在连接时限内没有确认线路设置");
    EXPECT_GE(ms, 700);
    EXPECT_LT(ms, 800 + 1000);  // connecting and the settings within the one time-out

    EXPECT_EQ(Open(2, nullptr, 19200), cComm::kOpenFailed);
    EXPECT_EQ(test::Said(comm->OpenFailureReason()), "网络串口服务器拒绝了所选的线路设置");
    // The same server at the rate it runs: every setting as confirmed.
    EXPECT_EQ(Open(2, nullptr, 9600), cComm::kOpened);
    comm->CloseComm();

    EXPECT_EQ(Open(3, &ms), cComm::kOpened);
    EXPECT_LT(ms, 800);
}

// A connection closed in the middle of a reply: the bytes that came are
// kept, the port says it was dropped and is not connected again behind the
// operator's back; the next open connects again.
TEST_F(NetPort, DroppedMidReply) {
    ScriptServer halfway([](int fd, const std::atomic<bool>& stop) {
        if (ReadBytes(fd, 8, stop).size() < 8) return;
        const std::uint8_t part[] = {0x01, 0x03, 0x08};
        send(fd, part, sizeof part, MSG_NOSIGNAL);
    });
    Make({{4, halfway.Url("tcp")}});
    ASSERT_EQ(Open(4), cComm::kOpened);
    comm->SendData(Frame("01 03 00 28 00 04"));
    EXPECT_EQ(test::Said(comm->SendFailure()), "");
    ASSERT_TRUE(test::RunUntil([&] { return !frames.empty(); }, 5000));
    EXPECT_EQ(GetHEXString(frames.back()), "01 03 08");
    EXPECT_FALSE(notified.empty());
    EXPECT_EQ(notified.front(), 4);
    std::uint8_t b[8];
    EXPECT_EQ(lib->sio_read(4, b, sizeof b), sio::kErrDropped);

    comm->SendData(Frame("01 03 00 28 00 04"));
    EXPECT_EQ(test::Said(comm->SendFailure()), "与网络串口服务器的连接已断开");
    test::RunFor(300);
    EXPECT_EQ(halfway.Accepted(), 1);  // not connected again by itself

    comm->CloseComm();
    ASSERT_EQ(Open(4), cComm::kOpened);
    EXPECT_TRUE(test::RunUntil([&] { return halfway.Accepted() == 2; }, 5000));
    comm->CloseComm();
}

// The request/reply client ends the exchange on the line as soon as the
// connection drops in the middle of its answer, with the dropped connection
// as the reason, instead of waiting out the time-out.
TEST_F(NetPort, ClientEndsTheExchangeWhenTheConnectionDrops) {
    ScriptServer halfway([](int fd, const std::atomic<bool>& stop) {
        if (ReadBytes(fd, 8, stop).size() < 8) return;
        const std::uint8_t part[] = {0x01, 0x03, 0x08};
        send(fd, part, sizeof part, MSG_NOSIGNAL);
    });
    Make({{1, halfway.Url("tcp")}});
    ASSERT_EQ(lib->sio_open(1), 0);
    Client client(loop, *lib);
    client.Attach(1, 9600);
    std::optional<Exchange> ended;
    QElapsedTimer t;
    t.start();
    client.Submit({0x01, 0x03, 0x00, 0x28, 0x00, 0x04}, [&](const Exchange& e) { ended = e; },
                  20000);
    ASSERT_TRUE(test::RunUntil([&] { return ended.has_value(); }, 10000));
    EXPECT_LT(t.elapsed(), 10000);  // long before the 20 s time-out
    EXPECT_EQ(ended->outcome, Exchange::Outcome::SendFailed);
    EXPECT_EQ(ended->written, sio::kErrDropped);
    client.Detach();
    lib->sio_close(1);
}

// In the console: a network port that does not open says which port, its URL
// and why, in the same box as a local port's failure, and the port panel is
// usable again at once.
TEST(NetPortInTheConsole, AFailedOpenSaysWhyAndThePanelComesBack) {
    test::EnsureApp();
    int closed = 0;
    {
        ScriptServer gone(nullptr);
        closed = gone.Port();
    }
    ScriptServer silent(HoldUntilStop);
    ScriptServer fixed(LineFixedAt9600);
    const std::string refusedUrl = "tcp://127.0.0.1:" + std::to_string(closed);
    struct Case {
        std::string url;
        std::string rate;
        std::string why;
    };
    const Case cases[] = {
        {refusedUrl, "9600", "网络串口服务器拒绝连接"},
        {"rfc2217://plc.nowhere.test:2217", "9600", "网络串口服务器的主机名无法解析"},
        {silent.Url("rfc2217"), "9600", "网络串口服务器在连接时限内没有确认线路设置"},
        {fixed.Url("rfc2217"), "19200", "网络串口服务器拒绝了所选的线路设置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        VirtualEventLoop loop;
        ConsoleSerialLibrary lib({{1, c.url}}, {400, 200},
                                 [](const std::string&, int) { return std::vector<std::string>{}; });
        MemorySettingsStore settings;
        test::HostRecord host;
        ConsoleCore core(loop, lib, settings, host);
        core.Load();
        ASSERT_EQ(host.Selected(PanelList::ComboPort), "COM1");
        for (int i = 0; i < host.PanelCount(PanelList::Combt); ++i)
            if (host.PanelText(PanelList::Combt, i) == c.rate) host.SetPanelIndex(PanelList::Combt, i);
        ASSERT_EQ(host.Selected(PanelList::Combt), c.rate);
        core.OpenPortClick();
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.boxes[0].text, "打开串口 COM1 (" + c.url + ") 失败\r\n" + c.why);
        EXPECT_EQ(host.boxes[0].title, "警告");
        EXPECT_TRUE(host.Enabled("cmdOpenPort"));
        EXPECT_FALSE(host.Enabled("cmdClosePort"));
        EXPECT_TRUE(host.Enabled("Combt"));
    }
}

// A connection that drops in the middle of a reply: the console's monitor
// says so at once and nothing connects again behind the operator's back; the
// next click that sends (a command, or 开始 of continuous reading) opens the
// port again first. When the server is gone by then, that click says why in
// the open's box, sends nothing, and leaves the port panel usable.
TEST(NetPortInTheConsole, ADroppedConnectionIsOpenedAgainByTheNextClick) {
    test::EnsureApp();
    auto halfway = std::make_unique<ScriptServer>([](int fd, const std::atomic<bool>& stop) {
        if (ReadBytes(fd, 8, stop).size() < 8) return;
        const std::uint8_t part[] = {0x01, 0x03, 0x02};
        send(fd, part, sizeof part, MSG_NOSIGNAL);
    });
    const std::string url = halfway->Url("tcp");
    QtCoreEventLoop loop;
    ConsoleSerialLibrary lib({{1, url}});
    MemorySettingsStore settings;
    test::HostRecord host;
    ConsoleCore core(loop, lib, settings, host);
    core.Load();
    for (int i = 0; i < host.PanelCount(PanelList::Combt); ++i)
        if (host.PanelText(PanelList::Combt, i) == "9600") host.SetPanelIndex(PanelList::Combt, i);
    host.fields.SetText(Field::Slaveaddr, "1");
    core.OpenPortClick();
    ASSERT_TRUE(host.Enabled("cmdClosePort")) << "the port did not open";
    const std::string dropped = "与网络串口服务器的连接已断开";
    const auto said = [&] {
        std::size_t n = 0;
        for (const auto& l : host.lines)
            if (l.find(dropped) != std::string::npos) ++n;
        return n;
    };
    const auto settled = [&] {
        ASSERT_TRUE(test::RunUntil([&] { return !core.TransactionBusy(); }, 5000));
        test::RunFor(300);
    };

    core.RunCommand("Command8");
    ASSERT_TRUE(test::RunUntil([&] { return said() == 1; }, 5000));
    settled();
    EXPECT_EQ(halfway->Accepted(), 1);  // not connected again by itself
    EXPECT_TRUE(core.Port()->ConnectionLost());
    EXPECT_EQ(host.fields.Text(Field::CH1), " ");

    core.RunCommand("Command8");  // connects again, and is cut off again
    EXPECT_TRUE(test::RunUntil([&] { return halfway->Accepted() == 2; }, 5000));
    ASSERT_TRUE(test::RunUntil([&] { return said() == 2; }, 5000));
    settled();
    EXPECT_EQ(halfway->Accepted(), 2);

    core.StartReadingClick(1000);  // so does 开始
    EXPECT_TRUE(test::RunUntil([&] { return halfway->Accepted() == 3; }, 5000));
    EXPECT_TRUE(core.Continuous().Running());
    ASSERT_TRUE(test::RunUntil([&] { return said() == 3; }, 5000));
    core.StopReadingClick();
    settled();
    EXPECT_TRUE(host.boxes.empty());

    halfway.reset();  // nothing listens there now
    const std::size_t linesBefore = host.lines.size();
    core.RunCommand("Command8");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "打开串口 COM1 (" + url + ") 失败\r\n网络串口服务器拒绝连接");
    EXPECT_EQ(host.lines.size(), linesBefore);  // nothing sent
    EXPECT_FALSE(core.TransactionBusy());
    EXPECT_TRUE(host.Enabled("cmdOpenPort"));
    EXPECT_FALSE(host.Enabled("cmdClosePort"));
    EXPECT_TRUE(host.Enabled("Combt"));
}

}  // namespace
}  // namespace tk52
