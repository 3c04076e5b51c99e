// SIGTERM, SIGHUP and SIGINT end the console as its close button does: the console
// holding a pseudo-terminal (tk52-sim) closes it, and the port's lock file
// goes with it. Real signals on the real event loop; generous waits.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <csignal>
#include <cstdlib>

#include "tk52/app/StopSignals.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/sim/SimProgram.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

// The serial lock files ("LCK..<name>") in the places Qt SerialPort puts
// them, the first writable of which it uses.
QStringList LockFiles() {
    QStringList found;
    for (const QString& dir : {QStringLiteral("/var/lock"), QStringLiteral("/etc/locks"),
                               QStringLiteral("/var/spool/locks"),
                               QStringLiteral("/var/spool/uucp"), QDir::tempPath()}) {
        for (const QString& f : QDir(dir).entryList({QStringLiteral("LCK..*")}, QDir::Files))
            found << dir + QLatin1Char('/') + f;
    }
    return found;
}

// The lock files in `now` that were not in `before`, of the device at `path`
// (Qt names the lock after the port's path, '/' made '_').
QStringList NewLockFiles(const QStringList& before, const QStringList& now, QString path) {
    const QString name = path.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList fresh;
    for (const QString& f : now)
        if (!before.contains(f) && f.endsWith(QStringLiteral("LCK..") + name)) fresh << f;
    return fresh;
}

class StopSignal : public ::testing::TestWithParam<int> {};

TEST_P(StopSignal, ConsoleHoldingAPtyClosesItAndLeavesNoLockFile) {
    test::EnsureApp();
    const test::SettingsSandbox sandbox;
    ASSERT_TRUE(sandbox.Valid());
    sim::SimProgram sim{TK52_SIM_PROGRAM};
    ASSERT_EQ(sim.Start(), "");
    ::setenv("TK52_PORTS", ("1=" + sim.Link()).c_str(), 1);

    QtCoreEventLoop loop;
    QtSerialLibrary lib;
    frmMain win(loop, lib);
    win.Show();
    int received = 0;
    StopSignals stop([&](int sig) {
        received = sig;
        CloseEveryWindow();
    });

    const QStringList before = LockFiles();
    win.findChild<QPushButton*>(QStringLiteral("cmdOpenPort"))->click();
    ASSERT_TRUE(win.findChild<QPushButton*>(QStringLiteral("cmdClosePort"))->isEnabled())
        << "the port did not open";
    const QStringList held = NewLockFiles(before, LockFiles(), QString::fromStdString(sim.Link()));
    ASSERT_EQ(held.size(), 1) << "the open port holds no lock file of its own; lock files: "
                              << LockFiles().join(QLatin1Char(' ')).toStdString();

    ASSERT_EQ(std::raise(GetParam()), 0);
    ASSERT_TRUE(test::RunUntil([&] { return received != 0 && !win.isVisible(); }, 10000));
    EXPECT_EQ(received, GetParam());
    EXPECT_FALSE(win.Core().Loaded()) << "the window was not unloaded";
    EXPECT_FALSE(QFile::exists(held[0])) << held[0].toStdString() << " is left behind";
    ::unsetenv("TK52_PORTS");
}

INSTANTIATE_TEST_SUITE_P(TermHangUpAndInterrupt, StopSignal,
                         ::testing::Values(SIGTERM, SIGHUP, SIGINT), [](const auto& info) {
                             return std::string(info.param == SIGTERM   ? "SIGTERM"
                                                : info.param == SIGHUP ? "SIGHUP"
                                                                       : "SIGINT");
                         });

TEST(StopSignals, PutBackTheHandlersThatWereThere) {
    test::EnsureApp();
    struct sigaction before {};
    sigaction(SIGTERM, nullptr, &before);
    {
        StopSignals stop([](int) {});
        struct sigaction during {};
        sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(during.sa_handler, before.sa_handler);
    }
    struct sigaction after {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace tk52
