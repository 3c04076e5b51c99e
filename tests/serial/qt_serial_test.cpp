// The Qt SerialPort library: the port map, and the port object over a
// pseudo-terminal pair made here, under the real Qt event loop.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSerialPortInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/test/Box.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/serial/cComm.h"
#include "tk52/test/QtApp.h"

namespace tk52 {
namespace {

// Sets or clears TK52_PORTS for one test.
class PortsEnv {
  public:
    explicit PortsEnv(const char* value) {
        if (const char* old = std::getenv("TK52_PORTS")) saved_ = old;
        if (value != nullptr)
            ::setenv("TK52_PORTS", value, 1);
        else
            ::unsetenv("TK52_PORTS");
    }
    ~PortsEnv() {
        if (saved_)
            ::setenv("TK52_PORTS", saved_->c_str(), 1);
        else
            ::unsetenv("TK52_PORTS");
    }

  private:
    std::optional<std::string> saved_;
};

// --- The port map ---

TEST(PortMapTest, ParsesTheEnvironmentList) {
    using Map = QtSerialLibrary::PortMap;
    struct Case {
        const char* text;
        Map map;
    };
    const Case cases[] = {
        {"1=/dev/ttyUSB0,3=/tmp/tk52-sim", {{1, "/dev/ttyUSB0"}, {3, "/tmp/tk52-sim"}}},
        {"", {}},
        {" 2 = /dev/ttyS1 , ,x=/dev/a,0=/dev/b,-1=/dev/c,4=,5/dev/d", {{2, "/dev/ttyS1"}}},
        {"7=/dev/a,7=/dev/b", {{7, "/dev/b"}}},
        {"99999999999=/dev/a,2147483647=/dev/top", {{2147483647, "/dev/top"}}},
        {"1=/dev/serial/by-id/usb-FTDI=x", {{1, "/dev/serial/by-id/usb-FTDI=x"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(QtSerialLibrary::ParsePortList(c.text), c.map) << c.text;
}

TEST(PortMapTest, DefaultNumberingPutsUsbAdaptersFirstInNumberOrder) {
    const std::vector<std::string> devices = {"/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyUSB10",
                                              "/dev/ttyS0", "/dev/ttyUSB2", "/dev/ttyAMA0",
                                              "ttyUSB0",    "/dev/ttyS",    "/dev/ttyUSBx"};
    const QtSerialLibrary::PortMap expected = {{1, "/dev/ttyUSB0"},  {2, "/dev/ttyUSB2"},
                                               {3, "/dev/ttyUSB10"}, {4, "/dev/ttyACM0"},
                                               {5, "/dev/ttyS0"},    {6, "/dev/ttyS1"}};
    EXPECT_EQ(QtSerialLibrary::DefaultNumbering(devices), expected);
    EXPECT_TRUE(QtSerialLibrary::DefaultNumbering({}).empty());
}

class SettingsMapTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(sandbox.Valid());
    }
    test::SettingsSandbox sandbox;
};

TEST_F(SettingsMapTest, SettingsSectionPortsWhenTheEnvironmentHasNone) {
    PortsEnv env(nullptr);
    {
        auto s = OpenSettings();
        s->setValue("Ports/COM1", "/dev/ttyUSB3");
        s->setValue("Ports/COM4", "/tmp/tk52-sim");
        s->setValue("Ports/Other", "/dev/ttyS0");
        s->setValue("Ports/COM0", "/dev/ttyS1");
        s->setValue("Ports/com7", "  /dev/ttyACM0 ");
        s->setValue("Ports/COM9", "   ");
    }
    QtSerialLibrary lib(QtSerialLibrary::ConsolePorts(QtSettingsStore()));
    EXPECT_EQ(lib.Ports(), (QtSerialLibrary::PortMap{
                               {1, "/dev/ttyUSB3"}, {4, "/tmp/tk52-sim"}, {7, "/dev/ttyACM0"}}));
    EXPECT_EQ(lib.DevicePath(4), "/tmp/tk52-sim");
    EXPECT_EQ(lib.DevicePath(2), "");
}

TEST_F(SettingsMapTest, TheEnvironmentIsTheWholeMap) {
    {
        auto s = OpenSettings();
        s->setValue("Ports/COM1", "/dev/ttyUSB3");
    }
    const QtSettingsStore settings;
    PortsEnv env("2=/tmp/x");
    QtSerialLibrary lib(QtSerialLibrary::ConsolePorts(settings));
    EXPECT_EQ(lib.Ports(), (QtSerialLibrary::PortMap{{2, "/tmp/x"}}));
    EXPECT_EQ(lib.DevicePath(1), "");

    PortsEnv empty("");
    EXPECT_TRUE(QtSerialLibrary::ConsolePorts(settings).empty());
}

TEST_F(SettingsMapTest, WithoutEitherTheDevicesPresentAreNumbered) {
    PortsEnv env(nullptr);
    QtSerialLibrary lib;
    // Whatever this machine has (perhaps nothing): its devices in the default
    // numbering, from 1 without gaps.
    std::vector<std::string> present;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        present.push_back(info.systemLocation().toStdString());
    EXPECT_EQ(lib.Ports(), QtSerialLibrary::DefaultNumbering(present));
    std::int32_t n = 1;
    for (const auto& [port, path] : lib.Ports()) {
        EXPECT_EQ(port, n++);
        EXPECT_EQ(path.rfind("/dev/tty", 0), 0u) << path;
    }
}

// The settings' map replaces the devices present, whatever this machine has;
// the environment replaces both.
TEST_F(SettingsMapTest, SettingsComeBeforeTheDevicesAndTheEnvironmentBeforeBoth) {
    MemorySettingsStore settings;
    settings.SetValue("Ports/COM2", "/tmp/tk52-a");
    settings.SetValue("Config/ComPort", "0");  // another section: not a port
    {
        PortsEnv env(nullptr);
        EXPECT_EQ(QtSerialLibrary::ConsolePorts(settings),
                  (QtSerialLibrary::PortMap{{2, "/tmp/tk52-a"}}));
    }
    PortsEnv env("3=/tmp/tk52-b");
    EXPECT_EQ(QtSerialLibrary::ConsolePorts(settings),
              (QtSerialLibrary::PortMap{{3, "/tmp/tk52-b"}}));
}

TEST_F(SettingsMapTest, ANumberWithoutADeviceFailsToOpen) {
    PortsEnv env("5=/nonexistent/tk52-none");
    QtSerialLibrary lib;
    EXPECT_NE(lib.sio_open(5), 0);
    EXPECT_NE(lib.sio_open(6), 0);
    std::uint8_t buf[8];
    EXPECT_LE(lib.sio_read(5, buf, 8), 0);
    EXPECT_NE(lib.sio_ioctl(5, 12, 3), 0);
    lib.sio_close(5);  // harmless
}

// --- Over a pseudo-terminal pair ---

class PtyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        char name[256] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(slave, &t), 0);
        ::cfmakeraw(&t);
        ASSERT_EQ(::tcsetattr(slave, TCSANOW, &t), 0);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = name;
        env = std::make_unique<PortsEnv>(("2=" + path + ",7=/nonexistent/tk52-none").c_str());
        lib = std::make_unique<QtSerialLibrary>();
        timer = loop.CreateTimer();
        comm = std::make_unique<cComm>(loop, *lib);
        comm->InitObject(*timer);
    }
    void TearDown() override {
        comm.reset();
        lib.reset();
        env.reset();
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }

    // Reads from the master side until `count` bytes came or `ms` pass.
    ByteArray readMaster(std::size_t count, int ms) {
        ByteArray got;
        QElapsedTimer t;
        t.start();
        while (got.size() < count && t.elapsed() < ms) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            std::uint8_t buf[256];
            const auto n = ::read(master, buf, sizeof buf);
            if (n > 0) got.insert(got.end(), buf, buf + n);
        }
        return got;
    }
    void writeMaster(const ByteArray& bytes) {
        ASSERT_EQ(::write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    struct AppFirst {
        AppFirst() { test::EnsureApp(); }
    } appFirst;
    int master = -1;
    int slave = -1;
    std::string path;
    std::unique_ptr<PortsEnv> env;
    QtCoreEventLoop loop;
    std::unique_ptr<QtSerialLibrary> lib;
    std::unique_ptr<Timer> timer;
    std::unique_ptr<cComm> comm;
};

TEST_F(PtyTest, IsSeenAsAPseudoTerminal) {
    EXPECT_TRUE(QtSerialLibrary::IsPseudoTerminal(path));
    EXPECT_FALSE(QtSerialLibrary::IsPseudoTerminal("/dev/null"));
    EXPECT_FALSE(QtSerialLibrary::IsPseudoTerminal("/nonexistent/tk52-none"));
}

TEST_F(PtyTest, OpensAtEveryRateParityAndStopBitChoice) {
    struct Rate {
        std::int32_t bps;
        speed_t speed;
    };
    const Rate rates[] = {{300, B300}, {9600, B9600}, {115200, B115200}};
    for (const auto& r : rates) {
        for (std::int32_t parity = 0; parity <= 2; ++parity) {
            for (std::int32_t stop = 0; stop <= 1; ++stop) {
                SCOPED_TRACE(std::to_string(r.bps) + " parity " + std::to_string(parity) +
                             " stop " + std::to_string(stop));
                ASSERT_EQ(comm->OpenComm(2, r.bps, stop, parity), 0);
                EXPECT_TRUE(comm->PortOpen());
                EXPECT_FALSE(timer->enabled());  // nothing has arrived: no silence to time
                EXPECT_EQ(lib->sio_getbaud(2), r.bps);
                termios t{};
                ASSERT_EQ(::tcgetattr(slave, &t), 0);
                EXPECT_EQ(::cfgetospeed(&t), r.speed);
                EXPECT_EQ((t.c_cflag & CSTOPB) != 0, stop == 1);
                EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
                std::int32_t wt = 0;
                lib->sio_GetWriteTimeouts(2, &wt);
                EXPECT_EQ(wt, 100);
                comm->CloseComm();
                EXPECT_FALSE(comm->PortOpen());
            }
        }
    }
}

TEST_F(PtyTest, ALinkToThePtyIsAPtyToo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string link = dir.filePath("tk52-sim").toStdString();
    ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);
    PortsEnv linked(("4=" + link).c_str());
    QtSerialLibrary viaLink;
    auto t = loop.CreateTimer();
    cComm c(loop, viaLink);
    c.InitObject(*t);
    EXPECT_EQ(c.OpenComm(4, 19200, 1, 2), 0);  // even parity: accepted on a pty only
    c.SendData({0x01, 0x06});
    EXPECT_EQ(readMaster(2, 5000), (ByteArray{0x01, 0x06}));
}

TEST_F(PtyTest, AMissingDeviceFailsTheOpen) {
    EXPECT_EQ(lib->sio_open(7), sio::kErrNoDevice);
    EXPECT_EQ(comm->OpenComm(7, 9600, 0, 0), 1);
    EXPECT_EQ(comm->OpenFailureReason(), "设备不存在");
    EXPECT_EQ(comm->OpenComm(8, 9600, 0, 0), 1);  // not mapped at all
    EXPECT_EQ(comm->OpenFailureReason(), "设备不存在");
    EXPECT_FALSE(comm->PortOpen());
    EXPECT_FALSE(timer->enabled());
}

// A port mapped to something that is there but no serial port says what it
// is, not a code; a real line beside it is none of these.
TEST_F(PtyTest, APathThatIsNoSerialPortSaysWhatItIs) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string file = dir.filePath("notes.txt").toStdString();
    const std::string fifo = dir.filePath("fifo").toStdString();
    ASSERT_TRUE(std::ofstream(file) << "x");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // /dev/null under a name of this test's own: the port's lock file is
    // named after the path, and other tests open /dev/null as a port too.
    const std::string null = dir.filePath("null").toStdString();
    ASSERT_EQ(::symlink("/dev/null", null.c_str()), 0);
    PortsEnv mapped(("2=" + path + ",3=" + dir.path().toStdString() + ",4=" + file + ",5=" + fifo +
                     ",6=" + null)
                        .c_str());
    QtSerialLibrary others;
    auto t = loop.CreateTimer();
    cComm c(loop, others);
    c.InitObject(*t);
    const std::pair<std::int32_t, std::string> cases[] = {
        {3, "这是一个目录, 不是串口"},
        {4, "这是一个文件, 不是串口"},
        {5, "这是一个管道, 不是串口"},
        {6, "这是其他类型的设备, 不是串口"},
    };
    for (const auto& [port, said] : cases) {
        SCOPED_TRACE(port);
        EXPECT_EQ(c.OpenComm(port, 9600, 0, 0), 1);
        ASSERT_TRUE(c.OpenFailureReason());
        EXPECT_EQ(test::ChineseText(*c.OpenFailureReason()), said);
        EXPECT_FALSE(c.PortOpen());
    }
    EXPECT_EQ(c.OpenComm(2, 9600, 0, 0), 0);
    EXPECT_EQ(others.NotSerialKind(2), 0);
}

TEST_F(PtyTest, ADeviceHeldElsewhereFailsToOpen) {
    ASSERT_EQ(comm->OpenComm(2, 9600, 0, 0), 0);
    QtSerialLibrary other;
    EXPECT_EQ(other.sio_open(2), sio::kErrInUse);
    std::vector<std::int32_t> list;
    comm->CloseComm();
    EXPECT_EQ(other.sio_open(2), 0);  // free again
    other.sio_close(2);
    EXPECT_EQ(comm->GetComPortList(list), 1);
    EXPECT_EQ(list[0], 2);
}

// A device the user may not read and write: as an ordinary user, a pty whose
// owner's permissions are taken away; as root (who may open anything), the
// same pty opened by a child process that has become the user "nobody". The
// library says the user lacks permission and names the group that owns the
// device when its members may read and write it.
TEST_F(PtyTest, ADeviceTheUserMayNotOpenSaysSoAndNamesItsGroup) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const group* owner = ::getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);
    const std::string ownerName = owner->gr_name;
    const bool root = ::geteuid() == 0;

    // What the open gave, the group and the port object's reason, from whoever tried.
    auto tryOpen = [&] {
        const std::int32_t r = lib->sio_open(2);
        comm->OpenComm(2, 9600, 0, 0);
        const auto& why = comm->OpenFailureReason();
        return std::to_string(r) + "|" + lib->DeviceGroup(2) + "|" + (why ? test::ChineseText(*why) : "");
    };
    auto asNobody = [&] {
        int fds[2];
        if (::pipe(fds) != 0) return std::string("no pipe");
        const pid_t child = ::fork();
        if (child < 0) return std::string("no fork");
        if (child == 0) {
            ::close(fds[0]);
            std::string out = "could not become nobody";
            if (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)
                out = tryOpen();
            (void)!::write(fds[1], out.data(), out.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string seen;
        char buf[1024];
        ssize_t n = 0;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
            seen.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        return seen;
    };
    const std::string denied = std::to_string(sio::kErrDenied) + "|";
    struct Case {
        mode_t mode;  // the owner (or, for root, others) may not; the group may or may not
        std::string expected;
    };
    const Case cases[] = {
        {root ? mode_t{0660} : mode_t{0060},
         denied + ownerName + "|没有访问该设备的权限\r\n请把当前用户加入 " + ownerName +
             " 组 (sudo usermod -aG " + ownerName + " $USER), 然后重新登录"},
        {root ? mode_t{0600} : mode_t{0000},
         denied + "|没有访问该设备的权限\r\n请让系统管理员为当前用户开放该设备的读写权限"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        const std::string seen = root ? asNobody() : tryOpen();
        ::chmod(path.c_str(), st.st_mode & 07777);
        EXPECT_EQ(seen, c.expected);
    }
    EXPECT_FALSE(comm->PortOpen());
}

TEST_F(PtyTest, AFrameWrittenArrivesWholeAtTheOtherEnd) {
    ASSERT_EQ(comm->OpenComm(2, 9600, 0, 2), 0);
    std::vector<ByteArray> sent;
    auto c = comm->OnSend.connect([&](ByteArray& b) { sent.push_back(b); });
    const ByteArray frame = {0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02};
    comm->SendData(frame);
    EXPECT_EQ(readMaster(frame.size(), 5000), frame);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], frame);
    std::int32_t wt = 0;
    lib->sio_GetWriteTimeouts(2, &wt);
    EXPECT_EQ(wt, 100);  // restored after the write
}

TEST_F(PtyTest, AReplyInPiecesIsCollectedIntoOneOnComm) {
    ASSERT_EQ(comm->OpenComm(2, 115200, 0, 0), 0);
    int frames = 0;
    ByteArray got;
    auto c = comm->OnComm.connect([&] {
        ++frames;
        got = comm->GetData();
    });
    const ByteArray reply = {0x01, 0x03, 0x02, 0x00, 0xFA, 0x38, 0x07};
    writeMaster({reply.begin(), reply.begin() + 2});
    QTimer::singleShot(20, [&] { writeMaster({reply.begin() + 2, reply.begin() + 5}); });
    QTimer::singleShot(40, [&] { writeMaster({reply.begin() + 5, reply.end()}); });
    ASSERT_TRUE(test::RunUntil([&] { return frames > 0; }, 10000));
    EXPECT_EQ(got, reply);
    test::RunFor(400);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(comm->DataLen(), 0);
}

TEST_F(PtyTest, ReadWithNothingWaitingReturnsAtOnce) {
    ASSERT_EQ(lib->sio_open(2), 0);
    std::uint8_t buf[1024];
    EXPECT_EQ(lib->sio_read(2, buf, 1024), 0);
    writeMaster({0x55, 0xAA});
    // The bytes are taken from the system without the event loop's help.
    ByteArray got;
    QElapsedTimer t;
    t.start();
    while (got.size() < 2 && t.elapsed() < 5000) {
        const auto n = lib->sio_read(2, buf, 1024);
        if (n > 0) got.insert(got.end(), buf, buf + n);
        if (got.size() < 2) ::usleep(1000);
    }
    EXPECT_EQ(got, (ByteArray{0x55, 0xAA}));
    lib->sio_close(2);
}

TEST_F(PtyTest, AWriteThatCannotGoOutGivesUpAfterTheTimeout) {
    ASSERT_EQ(lib->sio_open(2), 0);
    ASSERT_EQ(lib->sio_SetWriteTimeouts(2, 200), 0);
    // Nobody reads the other end: the system's buffer fills and the rest waits.
    const ByteArray big(4 * 1024 * 1024, 0x5A);
    QElapsedTimer t;
    t.start();
    const auto n = lib->sio_write(2, big.data(), static_cast<std::int32_t>(big.size()));
    const auto took = t.elapsed();
    EXPECT_GE(n, 0);
    EXPECT_LT(n, static_cast<std::int32_t>(big.size()));
    EXPECT_GE(took, 150);   // it waited for the time-out ...
    EXPECT_LT(took, 5000);  // ... and then gave up
    // What it gave up on does not go out later, however long the event loop runs.
    std::size_t drained = 0;
    for (int quiet = 0; quiet < 3;) {
        test::RunFor(50);
        const ByteArray chunk = readMaster(1 << 22, 100);
        drained += chunk.size();
        quiet = chunk.empty() ? quiet + 1 : 0;
    }
    EXPECT_LE(drained, static_cast<std::size_t>(n));
    lib->sio_close(2);
}

TEST_F(PtyTest, AFloodCostsBytesNotMemoryAndAReplyAfterItComesWhole) {
    // The library as the port object uses it, counting what it hands over.
    class Counting : public QtSerialLibrary {
      public:
        std::int32_t sio_read(std::int32_t port, std::uint8_t* buf, std::int32_t len) override {
            const std::int32_t n = QtSerialLibrary::sio_read(port, buf, len);
            if (n > 0) handed += static_cast<std::uint64_t>(n);
            return n;
        }
        std::uint64_t handed = 0;
    } counting;
    auto t = loop.CreateTimer();
    cComm c(loop, counting);
    c.InitObject(*t);
    ASSERT_EQ(c.OpenComm(2, 115200, 0, 0), 0);
    std::vector<ByteArray> frames;
    auto conn = c.OnComm.connect([&] { frames.push_back(c.GetData()); });

    // Up to 1 MB/s for a second, as fast as the pty takes it: far more than the
    // port object drains (20 KB/s).
    std::uint64_t written = 0;
    std::int64_t mostHeld = 0;
    const ByteArray slice(10000, 0x55);
    QTimer flood;
    QObject::connect(&flood, &QTimer::timeout, [&] {
        const auto n = ::write(master, slice.data(), slice.size());
        if (n > 0) written += static_cast<std::uint64_t>(n);
        mostHeld = std::max(mostHeld, counting.Held(2));
    });
    flood.start(10);
    test::RunFor(1000);
    flood.stop();
    EXPECT_LE(mostHeld, QtSerialLibrary::kReadHold);
    EXPECT_GT(counting.Discarded(2), 0u);  // more came than the port object took

    // Once it stops, the rest drains and every byte is accounted for.
    ASSERT_TRUE(test::RunUntil([&] { return !frames.empty() && counting.Held(2) == 0; }, 10000));
    test::RunFor(200);
    EXPECT_EQ(counting.handed + counting.Discarded(2), written);
    const ByteArray reply = {0x01, 0x03, 0x02, 0x00, 0xFD, 0x79, 0xC5};
    const std::size_t before = frames.size();
    writeMaster(reply);
    ASSERT_TRUE(test::RunUntil([&] { return frames.size() > before; }, 10000));
    EXPECT_EQ(frames.back(), reply);
}

TEST_F(PtyTest, ADeviceThatGoesAwayIsLetGo) {
    ASSERT_EQ(comm->OpenComm(2, 9600, 0, 0), 0);
    ::close(slave);  // the port object's is now the only slave side ...
    slave = -1;
    ::close(master);  // ... and the other end hangs up
    master = -1;
    // A port left open on a hung-up device keeps reporting a failed read on
    // every pass of the event loop; the library lets it go instead.
    test::RunFor(300);
    std::uint8_t buf[16];
    EXPECT_LT(lib->sio_read(2, buf, 16), 0);
    EXPECT_LT(lib->sio_getbaud(2), 0);
    // The port object carries on: the failed reads give it nothing, no
    // frame is timed, it closes as usual.
    EXPECT_FALSE(timer->enabled());
    EXPECT_EQ(comm->DataLen(), 0);
    comm->CloseComm();
    EXPECT_LT(lib->sio_getbaud(2), 0);
}

}  // namespace
}  // namespace tk52
