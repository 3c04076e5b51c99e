// End to end: tk52-sim serves a module at 600 bit/s on a pseudo-terminal that
// TK52_PORTS maps as COM3; the real main window, on the Qt event loop and the
// Qt serial library, searches and selects COM3 and 600. Real time, so the
// waits have generous limits.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "QtApp.h"
#include "tk52/loop/QtEventLoop.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/ui/frmMain.h"

extern char** environ;

namespace tk52 {
namespace {

// tk52-sim on a pseudo-terminal, linked at `link`; stopped when destroyed.
class SimProgram {
  public:
    bool Start(const std::string& link, const std::string& logFile,
               std::vector<std::string> extra) {
        std::vector<std::string> argv = {TK52_SIM_PROGRAM, "--link", link, "--log"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        std::array<int, 2> out{};
        if (pipe(out.data()) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        const int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        if (rc != 0) {
            close(out[0]);
            pid_ = -1;
            return false;
        }
        // Ready once it has printed the terminal's path.
        std::string path;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10'000 && path.find('\n') == std::string::npos) {
            pollfd p{out[0], POLLIN, 0};
            if (poll(&p, 1, 100) > 0) {
                char c = 0;
                if (read(out[0], &c, 1) != 1) break;
                path += c;
            }
        }
        close(out[0]);
        return path.rfind("/dev/pts/", 0) == 0;
    }
    ~SimProgram() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int st = 0;
        for (int i = 0; i < 500 && waitpid(pid_, &st, WNOHANG) != pid_; ++i) usleep(10'000);
        if (waitpid(pid_, &st, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
        }
    }

  private:
    pid_t pid_ = -1;
};

struct Outcome {
    bool ended = false;
    QString monitor;
    QString port;    // ComboPort's selection after the search
    QString rate;    // Combt's
    int timer1 = 0;  // Timer1's interval
};

// Serves a module at `baud` on COM3 and runs the window's search once.
Outcome SearchWithModuleAt(const std::string& baud) {
    Outcome o;
    test::EnsureApp();
    QTemporaryDir dir;
    if (!dir.isValid()) return o;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const std::string link = dir.filePath(QStringLiteral("line")).toStdString();
    const std::string log = dir.filePath(QStringLiteral("sim.log")).toStdString();

    SimProgram sim;
    if (!sim.Start(link, log, {"--baud", baud})) return o;
    ::setenv("TK52_PORTS", ("3=" + link).c_str(), 1);
    QtEventLoop loop;
    QtSerialLibrary lib;
    ::unsetenv("TK52_PORTS");

    auto win = std::make_unique<frmMain>(loop, lib);
    win->Show();
    auto* comboPort = win->findChild<QComboBox*>(QStringLiteral("ComboPort"));
    auto* combt = win->findChild<QComboBox*>(QStringLiteral("Combt"));
    auto* command1 = win->findChild<QPushButton*>(QStringLiteral("Command1"));
    auto* monitor = win->findChild<QPlainTextEdit*>(QStringLiteral("txtMonitor"));
    if (!comboPort || !combt || !command1 || !monitor) return o;
    EXPECT_EQ(comboPort->count(), 1);  // TK52_PORTS is the whole map: COM3 only
    combt->setCurrentIndex(5);         // 9600: the search has to change it

    command1->click();
    EXPECT_FALSE(command1->isEnabled());
    QElapsedTimer t;
    t.start();
    while (!command1->isEnabled() && t.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    o.ended = command1->isEnabled();
    o.monitor = monitor->toPlainText();
    o.port = comboPort->currentText();
    o.rate = combt->currentText();
    o.timer1 = win->Timer1().interval();
    win->close();
    return o;
}

// The attempt whose end line says "通讯正常", as "port,rate"; empty when none.
QString AnsweredAttempt(const QString& monitor) {
    static const QString head = QStringLiteral("完成检测: COM-");
    static const QString tail = QStringLiteral(", 通讯正常");
    for (const QString& line : monitor.split(QLatin1Char('\n'))) {
        if (!line.startsWith(head) || !line.endsWith(tail)) continue;
        QString mid = line.mid(head.size(), line.size() - head.size() - tail.size());
        return mid.replace(QStringLiteral(", 波特率 = "), QStringLiteral(","));
    }
    return {};
}

// At 300 bit/s the answer completes 150 ms inside its 1200 ms wait.
TEST(SearchEndToEnd, FindsTheModuleOnCom3At300) {
    const Outcome o = SearchWithModuleAt("300");
    ASSERT_TRUE(o.ended) << o.monitor.toStdString();
    EXPECT_TRUE(o.monitor.contains(QStringLiteral("检测完成!")));
    EXPECT_EQ(AnsweredAttempt(o.monitor), QStringLiteral("3,300")) << o.monitor.toStdString();
    EXPECT_EQ(o.port, QStringLiteral("COM3"));
    EXPECT_EQ(o.rate, QStringLiteral("300"));
    EXPECT_EQ(o.timer1, 300);
}

// At 600 bit/s the answer takes 445 ms on the line; the port object reads its
// last byte on the poll at 450 ms only if it is there by then, and the frame
// then completes at the very end of the 600 ms wait. A few milliseconds later
// and it completes during the 1200 attempt, which the search reports. Both
// are the search's rules; either way the module is found on COM3 and the
// rate selected is the one reported.
TEST(SearchEndToEnd, FindsTheModuleOnCom3At600) {
    const Outcome o = SearchWithModuleAt("600");
    ASSERT_TRUE(o.ended) << o.monitor.toStdString();
    EXPECT_TRUE(o.monitor.contains(QStringLiteral("开始检测: COM-3, 波特率 = 600")));
    EXPECT_TRUE(o.monitor.contains(QStringLiteral("检测完成!")));
    EXPECT_EQ(o.port, QStringLiteral("COM3"));
    const QString answered = AnsweredAttempt(o.monitor);
    EXPECT_TRUE(answered == QStringLiteral("3,600") || answered == QStringLiteral("3,1200"))
        << o.monitor.toStdString();
    EXPECT_EQ(QStringLiteral("3,") + o.rate, answered);
    EXPECT_EQ(o.timer1, 300);
}

}  // namespace
}  // namespace tk52
