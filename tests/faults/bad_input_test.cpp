// Bad input at the console's edges: a settings file that is garbage, and port
// maps (TK52_PORTS, the settings' Ports section) with malformed entries. The
// console always starts; what it cannot use it leaves out or replaces by the
// default.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/serial/cComm.h"
#include "tk52/test/FakeSerialLibrary.h"
#include "tk52/test/HostRecord.h"
#include "tk52/test/QtApp.h"

namespace tk52 {
namespace {

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(gen() & 0xFF));
    // some of what an ini file is made of, among the noise
    s.insert(n / 3, "\n[Config]\nComPort=");
    s.insert(2 * n / 3, "\nBaudrate=\x01\x02\n[Ports]\nCOM1=");
    return s;
}

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(sandbox.Valid());
        file = OpenSettings()->fileName();
        QDir().mkpath(QFileInfo(file).path());
        lib.AddPort(1);
        lib.AddPort(3);
    }
    test::SettingsSandbox sandbox;
    QString file;
    FakeSerialLibrary lib;
};

TEST_F(SettingsFile, AnyContentStartsWithASelectionOrNoneAndOpenStillWorks) {
    struct Case {
        const char* name;
        std::string content;  // written as the file; "<dir>": a directory in its place
        int port;             // the selections after the load (-1: none)
        int rate;             // 5: 9600, the rate of a first start
    };
    const std::vector<Case> cases = {
        {"as the program writes it", "[Config]\nComPort=1\nBaudrate=5\n", 1, 5},
        {"empty", "", 0, 5},
        {"random bytes", RandomBytes(4096, 7), 0, 5},  // no key survives: the defaults
        {"huge numbers", "[Config]\nComPort=99999999999999999999\nBaudrate=4294967301\n", -1, -1},
        {"negative numbers", "[Config]\nComPort=-1\nBaudrate=-2147483648\n", -1, -1},
        {"past the lists", "[Config]\nComPort=2\nBaudrate=12\n", -1, -1},
        {"not UTF-8", "[Config]\nComPort=\xff\xfe\nBaudrate=\xc3\x28\n[Ports]\nCOM1=\xff\n", -1,
         -1},
        {"a NUL in a value", std::string("[Config]\nComPort=1") + '\0' + "9\nBaudrate=5\n", -1, 5},
        {"a directory in its place", "<dir>", 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        QDir(file).removeRecursively();
        if (c.content == "<dir>") {
            ASSERT_TRUE(QDir().mkpath(file));
        } else {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content.data(), static_cast<qint64>(c.content.size()));
        }
        QtSettingsStore settings;
        VirtualEventLoop loop;
        test::HostRecord host;
        ConsoleCore core(loop, lib, settings, host);
        core.Load();
        ASSERT_EQ(host.ports.size(), 2u);
        EXPECT_EQ(host.PanelIndex(PanelList::ComboPort), c.port);
        EXPECT_EQ(host.PanelIndex(PanelList::Combt), c.rate);
        EXPECT_TRUE(host.boxes.empty());

        // the operator picks a port and a rate: the open works and is saved
        // wherever the file can take it
        host.SetPanelIndex(PanelList::ComboPort, 1);
        host.SetPanelIndex(PanelList::Combt, 5);
        core.OpenPortClick();
        EXPECT_TRUE(core.Port()->PortOpen());
        core.ClosePortClick();
        core.Unload();
        if (c.content != "<dir>") {
            EXPECT_EQ(settings.Value(ConsoleCore::kKeyComPort), "1");
            EXPECT_EQ(settings.Value(ConsoleCore::kKeyBaudrate), "5");
            EXPECT_TRUE(host.boxes.empty());
        } else {
            // a file that cannot be written: said, not lost in silence
            ASSERT_EQ(host.boxes.size(), 1u);
            EXPECT_EQ(host.boxes[0].text, "设置无法保存: 下次启动时不会记住所选的串口和波特率");
        }
    }
}

// A pseudo-terminal for the entries that name a real port.
class PortMaps : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(dir.isValid());
        char name[256] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        pty = name;
        file = dir.filePath("file").toStdString();
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a port");
        folder = dir.filePath("folder").toStdString();
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    }
    void TearDown() override {
        close(master);
        close(slave);
    }

    // The numbers that the port object finds openable on `map`.
    std::vector<std::int32_t> Listed(const QtSerialLibrary::PortMap& map) {
        QtSerialLibrary lib(map);
        VirtualEventLoop loop;
        cComm comm(loop, lib);
        std::vector<std::int32_t> list;
        const std::int32_t n = comm.GetComPortList(list);
        return {list.begin(), list.begin() + n};
    }

    QTemporaryDir dir;
    int master = -1, slave = -1;
    std::string pty, file, folder;
};

TEST_F(PortMaps, MalformedEntriesAreLeftOutAndTheRestStillWork) {
    std::string many;
    for (int n = 1; n <= 10000; ++n)
        many += std::to_string(n) + "=/nonexistent/tty" + std::to_string(n) + ",";
    struct Case {
        const char* name;
        std::string ports;  // the TK52_PORTS text
        std::vector<std::int32_t> listed;
    };
    const std::vector<Case> cases = {
        {"no '='", "5" + pty + ",2=" + pty, {2}},
        {"0 and above 100", "0=" + pty + ",101=" + pty + ",100=" + pty, {100}},
        {"duplicates: the last one counts", "3=" + file + ",3=" + pty, {3}},
        {"10,000 entries", many + "7=" + pty, {7}},
        {"a regular file", "1=" + file + ",2=" + pty, {2}},
        {"a directory", "1=" + folder + ",2=" + pty, {2}},
        {"/dev/zero and /dev/null", "1=/dev/zero,2=/dev/null,3=" + pty, {3}},
        {"not UTF-8 and control characters", "1=\xff\xfe,2=\t\r\n,4=" + pty, {4}},
        {"nothing but commas and blanks", " , ,, ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Listed(QtSerialLibrary::ParsePortList(c.ports)), c.listed);
    }
}

TEST_F(PortMaps, TheSettingsPortsSectionLeavesOutWhatIsNotAPortNumber) {
    MemorySettingsStore settings;
    settings.SetValue("Ports/COM", pty);
    settings.SetValue("Ports/COM0", pty);
    settings.SetValue("Ports/COM-2", pty);
    settings.SetValue("Ports/COM 3", pty);
    settings.SetValue("Ports/COMx", pty);
    settings.SetValue("Ports/COM99999999999", pty);
    settings.SetValue("Ports/COM4", "");
    settings.SetValue("Ports/COM5", file);
    settings.SetValue("Ports/COM6", folder);
    settings.SetValue("Ports/COM7", "/dev/zero");
    settings.SetValue("Ports/com8", pty);
    settings.SetValue("Ports/COM101", pty);
    for (int n = 200; n < 10200; ++n) settings.SetValue("Ports/COM" + std::to_string(n), file);
    const auto map = QtSerialLibrary::SettingsPorts(settings);
    EXPECT_EQ(map.count(0) + map.count(3) + map.count(4), 0u);
    EXPECT_EQ(map.at(8), pty);
    EXPECT_EQ(map.size(), 4u + 1u + 10000u);  // 5, 6, 7, 8, 101 and the 10,000
    EXPECT_EQ(Listed(map), (std::vector<std::int32_t>{8}));
}

}  // namespace
}  // namespace tk52
