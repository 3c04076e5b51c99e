// The console's command line, read before any display is touched, and the
// test for a graphical session.
#include <gtest/gtest.h>

#include <QString>
#include <map>
#include <string>

#include "tk52/app/CommandLine.h"

namespace tk52 {
namespace {

QStringList Args(std::initializer_list<const char*> rest) {
    QStringList a{QStringLiteral("/usr/bin/tk52-console")};
    for (const char* r : rest) a << QString::fromUtf8(r);
    return a;
}

TEST(ConsoleCommandLine, HelpAndVersionAnswerAndEnd) {
    for (const char* opt : {"--help", "-h"}) {
        const auto r = ParseConsoleCommandLine(Args({opt}));
        EXPECT_EQ(r.action, CommandLineOutcome::Exit) << opt;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: tk52-console [options]\n")))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("--version")));
        EXPECT_FALSE(r.out.contains(QStringLiteral("platform")))
            << "Qt's options stay out of the help";
    }
    for (const char* opt : {"--version", "-v"}) {
        const auto r = ParseConsoleCommandLine(Args({opt}));
        EXPECT_EQ(r.action, CommandLineOutcome::Exit) << opt;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, QStringLiteral("tk52-console ") + ConsoleVersion() + QLatin1Char('\n'));
    }
    EXPECT_FALSE(ConsoleVersion().isEmpty());
}

TEST(ConsoleCommandLine, QtOptionsGoThroughToTheApplication) {
    for (const auto& args :
         {Args({}), Args({"-platform", "offscreen"}), Args({"-style", "fusion", "-reverse"}),
          Args({"-display", ":1", "-qwindowtitle", "x"})}) {
        const auto r = ParseConsoleCommandLine(args);
        EXPECT_EQ(r.action, CommandLineOutcome::Run)
            << args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.isEmpty());
    }
}

TEST(ConsoleCommandLine, UnknownOptionsAndArgumentsEndWithStatus2) {
    for (const auto& [args, says] :
         std::map<std::string, QStringList>{{"bogus", Args({"--bogus"})},
                                            {"'COM1'", Args({"COM1"})},
                                            {"platform", Args({"-platform"})}}) {
        const auto r = ParseConsoleCommandLine(says);
        EXPECT_EQ(r.action, CommandLineOutcome::Exit) << args;
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QString::fromStdString(args))) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--help")));
    }
}

TEST(GraphicalSession, FromThePlatformAndItsDisplayVariables) {
    struct Case {
        const char* why;
        QStringList args;
        std::map<std::string, QString> env;
        bool expected;
    };
    const Case cases[] = {
        {"nothing set", Args({}), {}, false},
        {"X11", Args({}), {{"DISPLAY", ":0"}}, true},
        {"Wayland", Args({}), {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {"offscreen needs no display", Args({}), {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {"xcb without DISPLAY",
         Args({}),
         {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "w"}},
         false},
        {"wayland without its display",
         Args({}),
         {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}},
         false},
        {"a list: the second can start",
         Args({}),
         {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}},
         true},
        {"xcb with its options",
         Args({}),
         {{"QT_QPA_PLATFORM", "xcb:nograb"}, {"DISPLAY", ":0"}},
         true},
        {"-platform wins over the variable",
         Args({"-platform", "offscreen"}),
         {{"QT_QPA_PLATFORM", "xcb"}},
         true},
        {"-platform xcb without DISPLAY",
         Args({"-platform", "xcb"}),
         {{"QT_QPA_PLATFORM", "offscreen"}},
         false},
    };
    for (const Case& c : cases) {
        const auto env = [&c](const char* name) {
            const auto it = c.env.find(name);
            return it == c.env.end() ? QString() : it->second;
        };
        EXPECT_EQ(HasGraphicalSession(c.args, env), c.expected) << c.why;
    }
    const QString line = NoGraphicalSessionMessage();
    EXPECT_FALSE(line.contains(QLatin1Char('\n')));
    EXPECT_TRUE(line.contains(QStringLiteral("xvfb-run")));
}

}  // namespace
}  // namespace tk52
