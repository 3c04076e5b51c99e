// ShellOpen hands the desktop shell web links only.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QGuiApplication>
#include <QObject>
#include <QUrl>
#include <ostream>
#include <string>
#include <vector>

#include "tk52/app/ShellOpen.h"

namespace tk52 {
namespace {

// Stands in for the desktop's handlers: records what the shell was asked to open.
class Recorder : public QObject {
    Q_OBJECT
  public:
    std::vector<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

struct LinkCase {
    const char* name;
    const char* address;
    bool web;
};

void PrintTo(const LinkCase& c, std::ostream* os) {
    *os << c.address;
}

class ShellOpenTest : public ::testing::TestWithParam<LinkCase> {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tk52_shell_open_test";
        static char* argv[] = {name, nullptr};
        if (!QGuiApplication::instance()) new QGuiApplication(argc, argv);
    }
    void SetUp() override {
        for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, &rec, "open");
    }
    void TearDown() override {
        for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }
    static constexpr const char* kSchemes[] = {"http",       "https", "file", "ftp", "mailto",
                                               "javascript", "smb",   "c",    "data"};
    Recorder rec;
};

TEST_P(ShellOpenTest, OnlyWebLinksReachTheShell) {
    const LinkCase c = GetParam();
    const QString address = QString::fromUtf8(c.address);
    EXPECT_EQ(IsWebLink(address), c.web);
    ShellOpen(address, QString(), SW_SHOWNOACTIVATE);
    if (c.web) {
        ASSERT_EQ(rec.opened.size(), 1u);
        EXPECT_EQ(rec.opened[0], QUrl(address));
    } else {
        EXPECT_TRUE(rec.opened.empty()) << rec.opened[0].toString().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ShellOpenTest,
    ::testing::Values(LinkCase{"Http", "http://www.veltrano.example", true},
                      LinkCase{"HttpsWithPathQueryFragment",
                               "https://www.veltrano.example/tk52?lang=zh#top", true},
                      LinkCase{"UpperCaseScheme", "HTTP://WWW.VELTRANO.EXAMPLE", true},
                      LinkCase{"HttpWithIpAndPort", "http://192.168.1.10:8080/", true},
                      LinkCase{"Empty", "", false},
                      LinkCase{"NoScheme", "www.veltrano.example", false},
                      LinkCase{"LocalFile", "file:///etc/passwd", false},
                      LinkCase{"ProgramPath", "/usr/bin/xterm", false},
                      LinkCase{"ProgramName", "xterm", false},
                      LinkCase{"WindowsProgram", "C:\\Windows\\System32\\cmd.exe", false},
                      LinkCase{"Javascript", "javascript:alert(1)", false},
                      LinkCase{"Mailto", "mailto:sales@veltrano.example", false},
                      LinkCase{"Ftp", "ftp://ftp.veltrano.example/", false},
                      LinkCase{"SmbShare", "smb://server/share/setup.exe", false},
                      LinkCase{"DataUrl", "data:text/html,<b>hi</b>", false},
                      LinkCase{"HttpWithoutHost", "http://", false},
                      LinkCase{"HttpWithEmptyHost", "http:///etc/passwd", false},
                      LinkCase{"HttpRelative", "http:relative/path", false},
                      LinkCase{"SpaceInHost", "http://www.veltrano .example", false},
                      LinkCase{"LeadingSpace", " http://www.veltrano.example", false},
                      LinkCase{"TrailingNewline", "http://www.veltrano.example\n", false}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tk52

#include "shell_open_test.moc"
