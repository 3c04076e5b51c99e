// The splash window: its sequence in virtual time, the link's colours, and
// its layout on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QUrl>
#include <vector>

#include "tk52/app/frmSplash.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/ui/Language.h"

namespace tk52 {
namespace {

const QString kAddress = QStringLiteral("http://www.veltrano.example");

// Stands in for the desktop's link handlers.
class LinkRecorder : public QObject {
    Q_OBJECT
  public:
    std::vector<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

class SplashTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "tk52_splash_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void SetUp() override {
        SplashActive = true;
        splash = std::make_unique<frmSplash>(
            loop,
            [this] {
                mainShownAt.push_back(loop.Now());
                splashVisibleAtMain = splash->isVisible();
            },
            kAddress);
        splash->show();
    }

    void TearDown() override { splash.reset(); }

    // What the window system delivers when the splash becomes the active window.
    void activate() {
        QEvent e(QEvent::WindowActivate);
        QCoreApplication::sendEvent(splash.get(), &e);
    }

    void clickPicture() { QTest::mouseClick(splash.get(), Qt::LeftButton, {}, QPoint(400, 300)); }

    VirtualEventLoop loop;
    std::unique_ptr<frmSplash> splash;
    std::vector<std::uint64_t> mainShownAt;
    bool splashVisibleAtMain = false;
};

TEST_F(SplashTest, WithoutInputShowsMainAtFifteenthTickAndClosesAtTwentieth) {
    EXPECT_FALSE(splash->timer().enabled()) << "counting starts only when the splash is active";
    loop.Advance(5000);
    EXPECT_TRUE(mainShownAt.empty());

    activate();
    EXPECT_TRUE(splash->timer().enabled());
    EXPECT_EQ(splash->timer().interval(), 100);
    const auto start = loop.Now();

    loop.Advance(1499);
    EXPECT_TRUE(mainShownAt.empty());
    EXPECT_EQ(splash->tickCount(), 14);
    EXPECT_TRUE(SplashActive);

    loop.Advance(1);
    ASSERT_EQ(mainShownAt.size(), 1u);
    EXPECT_EQ(mainShownAt[0] - start, 1500u);
    EXPECT_FALSE(SplashActive);
    EXPECT_TRUE(splashVisibleAtMain);

    loop.Advance(499);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->tickCount(), 19);

    loop.Advance(1);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash->timer().enabled());
    EXPECT_EQ(splash->tickCount(), 0);

    loop.Advance(10000);
    EXPECT_EQ(mainShownAt.size(), 1u);
}

TEST_F(SplashTest, BecomingActiveAgainBeforeTheMainWindowKeepsTheCount) {
    activate();
    loop.Advance(1000);
    activate();
    loop.Advance(500);
    ASSERT_EQ(mainShownAt.size(), 1u);
    EXPECT_EQ(mainShownAt[0], 1500u);
}

TEST_F(SplashTest, BecomingActiveAfterTheMainWindowHoldsTheSplashUntilThePictureIsClicked) {
    activate();
    loop.Advance(1700);  // 17 ticks: main window up
    ASSERT_EQ(mainShownAt.size(), 1u);

    activate();  // a press on the strip or the link
    EXPECT_FALSE(splash->timer().enabled());
    loop.Advance(60000);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->tickCount(), 17);

    activate();  // and again: still held
    loop.Advance(60000);
    EXPECT_TRUE(splash->isVisible());

    clickPicture();
    EXPECT_FALSE(splash->isVisible());
    EXPECT_EQ(mainShownAt.size(), 1u);
}

TEST_F(SplashTest, ClickOnThePictureAfterTheMainWindowClosesAtOnce) {
    activate();
    loop.Advance(1600);
    ASSERT_EQ(mainShownAt.size(), 1u);
    clickPicture();
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash->timer().enabled());
    loop.Advance(10000);
    EXPECT_EQ(mainShownAt.size(), 1u);
}

TEST_F(SplashTest, EarlyClickOnThePictureBringsUpTheMainWindowAtOnce) {
    activate();
    loop.Advance(500);
    clickPicture();
    ASSERT_EQ(mainShownAt.size(), 1u);
    EXPECT_EQ(mainShownAt[0], 500u);
    EXPECT_TRUE(splashVisibleAtMain) << "the main window is up before the splash goes";
    EXPECT_FALSE(SplashActive);
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash->timer().enabled());
    loop.Advance(10000);
    EXPECT_EQ(mainShownAt.size(), 1u);
}

TEST_F(SplashTest, ClosedByTheWindowManagerBeforeTheMainWindowStillBringsItUp) {
    activate();
    loop.Advance(300);
    splash->close();
    EXPECT_EQ(mainShownAt.size(), 1u);
    EXPECT_FALSE(splash->timer().enabled());
    loop.Advance(10000);
    EXPECT_EQ(mainShownAt.size(), 1u);
}

TEST_F(SplashTest, PressesOnTheStripAndItsLabelDoNotCloseTheSplash) {
    activate();
    loop.Advance(1600);
    QTest::mouseClick(splash->frame1(), Qt::LeftButton, {}, QPoint(700, 20));
    QTest::mouseClick(splash->label1(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(splash->isVisible());
    loop.Advance(400);
    EXPECT_FALSE(splash->isVisible()) << "without a new activation the timer runs on";
}

TEST_F(SplashTest, RightClickOnThePictureIsNoClick) {
    activate();
    QTest::mouseClick(splash.get(), Qt::RightButton, {}, QPoint(400, 300));
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(mainShownAt.empty());
}

TEST_F(SplashTest, MainWindowLoadShowingAMessageBoxDoesNotShowItTwice) {
    // A load that yields (as a message box does) while ticks fall due: the
    // splash may close meanwhile, but the main window comes up once.
    SplashActive = true;
    int shows = 0;
    frmSplash s(
        loop,
        [&] {
            ++shows;
            loop.Advance(1000);  // the box is open for a second
        },
        kAddress);
    s.show();
    QEvent e(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&s, &e);
    loop.Advance(1500);
    EXPECT_EQ(shows, 1);
    EXPECT_FALSE(s.isVisible());
    EXPECT_FALSE(s.timer().enabled());
    loop.Advance(10000);
    EXPECT_EQ(shows, 1);
}

TEST_F(SplashTest, ClickOnTheLinkOpensItAndTheSplashStays) {
    LinkRecorder rec;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &rec, "open");
    activate();
    loop.Advance(1600);
    activate();  // the press on the link made the splash active: held
    QTest::mouseClick(splash->linkLabel(), Qt::LeftButton, {}, QPoint(3, 3));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(rec.opened.size(), 1u);
    EXPECT_EQ(rec.opened[0], QUrl(kAddress));
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->timer().enabled());
}

TEST_F(SplashTest, LinkHoldingAFileOpensNothing) {
    LinkRecorder rec;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &rec, "open");
    frmSplash s(
        loop, [] {}, QStringLiteral("file:///usr/bin/xterm"));
    s.show();
    QTest::mouseClick(s.linkLabel(), Qt::LeftButton, {}, QPoint(3, 3));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(rec.opened.empty());
    EXPECT_EQ(s.linkLabel()->text(), QStringLiteral("file:///usr/bin/xterm"));
}

TEST_F(SplashTest, PressOnTheLinkReleasedElsewhereIsNoClick) {
    LinkRecorder rec;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &rec, "open");
    QTest::mousePress(splash->linkLabel(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(splash->linkLabel(), Qt::LeftButton, {}, QPoint(-50, 3));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    EXPECT_TRUE(rec.opened.empty());
}

QColor linkColour(const frmSplash& s) {
    return s.linkLabel()->palette().color(QPalette::WindowText);
}

TEST_F(SplashTest, LinkTurnsBlueOverItselfAndBlackOverTheStripOnly) {
    const QColor blue(0, 0, 255), black(0, 0, 0);
    EXPECT_EQ(linkColour(*splash), black);

    QTest::mouseMove(splash->linkLabel(), QPoint(3, 3));
    EXPECT_EQ(linkColour(*splash), blue);
    QTest::mouseMove(splash->label1(), QPoint(10, 5));
    EXPECT_EQ(linkColour(*splash), blue) << "moving onto Label1 leaves it blue";
    QTest::mouseMove(splash.get(), QPoint(400, 300));
    EXPECT_EQ(linkColour(*splash), blue) << "moving onto the picture leaves it blue";

    QTest::mouseMove(splash->frame1(), QPoint(700, 40));
    EXPECT_EQ(linkColour(*splash), black);
    QTest::mouseMove(splash->linkLabel(), QPoint(3, 3));
    EXPECT_EQ(linkColour(*splash), blue);
}

TEST_F(SplashTest, LayoutAsDesigned) {
    splash->ShowCentred();
    const Qt::WindowFlags flags = splash->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(splash->windowType(), Qt::Tool) << "no task-bar entry";
    EXPECT_EQ(splash->size(), QSize(801, 712));
    EXPECT_EQ(splash->minimumSize(), splash->maximumSize());

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_LE(std::abs(splash->geometry().center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(splash->geometry().center().y() - screen.center().y()), 1);

    QGroupBox* frame = splash->frame1();
    EXPECT_EQ(frame->title(), QStringLiteral("版权信息"));
    EXPECT_EQ(frame->geometry(), QRect(0, 642, 802, 67));

    QLabel* label = splash->label1();
    EXPECT_EQ(label->parentWidget(), frame);
    EXPECT_EQ(label->text(), QStringLiteral("TK52 温度变送模块调试软件 Veltrano V1.0"));
    EXPECT_EQ(label->geometry(), QRect(9, 18, 484, 19));
    EXPECT_EQ(label->font().pointSize(), 9);
    EXPECT_EQ(label->font().families().value(0), QStringLiteral("宋体"));

    QLabel* link = splash->linkLabel();
    EXPECT_EQ(link->parentWidget(), frame);
    EXPECT_EQ(link->text(), kAddress);
    EXPECT_TRUE(link->alignment().testFlag(Qt::AlignRight));
    EXPECT_EQ(link->geometry().right() + 1, 490) << "right edge where laid out";
    EXPECT_EQ(link->y(), 36);
    EXPECT_GE(link->width(), link->fontMetrics().horizontalAdvance(kAddress));
    EXPECT_EQ(link->font().pointSize(), 9);
}

TEST_F(SplashTest, PictureDrawnUnscaledAtTopLeft) {
    const QImage picture = frmSplash::Picture();
    ASSERT_EQ(picture.size(), QSize(800, 641));
    const QImage shot = splash->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(801, 712));
    EXPECT_EQ(shot.copy(0, 0, 800, 641), picture.convertToFormat(QImage::Format_RGB32));
    // Column 800 and row 641 are the window's own background.
    const QRgb background = splash->palette().window().color().rgb();
    EXPECT_EQ(shot.pixel(800, 10), background);
    EXPECT_EQ(shot.pixel(10, 641), background);
}

// In English the splash has its own picture, of the same size, and its strip
// speaks English.
TEST_F(SplashTest, EnglishSplashHasItsPictureAndStripInEnglish) {
    const QImage chinese = frmSplash::Picture();
    ASSERT_TRUE(UseLanguage(Language::English));
    frmSplash english(loop, [] {}, kAddress);
    const QImage picture = frmSplash::Picture();
    UseLanguage(Language::Chinese);
    EXPECT_EQ(picture.size(), QSize(800, 641));
    EXPECT_NE(picture, chinese);
    EXPECT_EQ(english.label1()->text(),
              QStringLiteral("TK52 Temperature Transmitter Console Veltrano V1.0"));
    EXPECT_EQ(english.frame1()->title(), QStringLiteral("Copyright"));
    EXPECT_EQ(splash->frame1()->title(), QStringLiteral("版权信息"));
}

TEST_F(SplashTest, BecomesActiveWhenShownAndStartsCounting) {
    splash->hide();
    splash->ShowCentred();
    ASSERT_TRUE(QTest::qWaitForWindowActive(splash.get()));
    EXPECT_TRUE(splash->timer().enabled());
}

TEST(SplashRealLoop, BringsUpTheMainWindowThenCloses) {
    static int argc = 1;
    static char name[] = "tk52_splash_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
    QtCoreEventLoop loop;
    SplashActive = true;
    QElapsedTimer clock;
    qint64 shownAt = -1;
    bool visibleAtMain = false;
    frmSplash* splash = nullptr;
    frmSplash s(
        loop,
        [&] {
            shownAt = clock.elapsed();
            visibleAtMain = splash->isVisible();
        },
        kAddress);
    splash = &s;
    clock.start();
    s.ShowCentred();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.isVisible(); }, 20000));
    const qint64 closedAt = clock.elapsed();
    EXPECT_FALSE(s.isVisible());
    // Timers are never early, only late on a busy machine: lower bounds only.
    ASSERT_GE(shownAt, 0);
    EXPECT_TRUE(visibleAtMain);
    EXPECT_GE(shownAt, 1400);
    EXPECT_GE(closedAt, 1900);
}

}  // namespace
}  // namespace tk52

#include "splash_test.moc"
