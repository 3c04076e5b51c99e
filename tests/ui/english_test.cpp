// The English interface: the choice of language, the catalogue built into the
// program, and the main window worked in English against a module simulated
// in-process (virtual time): every text it shows is English, and no caption
// is cut off by the size its control has in the layout.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <map>
#include <set>

#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/Transactions.h"
#include "tk52/ui/MessageBoxes.h"
#include "tk52/sim/SimLine.h"
#include "tk52/test/QtApp.h"
#include "tk52/ui/Language.h"
#include "tk52/ui/SongFont.h"
#include "tk52/ui/TrafficMonitor.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

bool HasChinese(const QString& s) {
    static const QRegularExpression han(QStringLiteral("[\\x{3000}-\\x{9fff}\\x{ff00}-\\x{ffef}]"));
    return s.contains(han);
}

TEST(LanguageChoice, SettingFirstThenTheDesktopsLanguages) {
    const QStringList english{"en-US", "en-Latn-US", "en"};
    const QStringList chinese{"zh-CN", "zh-Hans-CN", "zh"};
    const struct {
        const char* why;
        std::optional<std::string> setting;
        QStringList languages;
        Language expected;
    } cases[] = {
        {"English desktop", std::nullopt, english, Language::English},
        {"Chinese desktop", std::nullopt, chinese, Language::Chinese},
        {"Taiwanese desktop", std::nullopt, {"zh-TW"}, Language::Chinese},
        {"C locale", std::nullopt, {"C"}, Language::Chinese},
        {"POSIX locale", std::nullopt, {"POSIX"}, Language::Chinese},
        {"no languages at all", std::nullopt, {}, Language::Chinese},
        {"German, then Chinese", std::nullopt, {"de-DE", "de", "zh-CN"}, Language::Chinese},
        {"German only: English", std::nullopt, {"de-DE", "de"}, Language::English},
        {"setting zh on an English desktop", "zh", english, Language::Chinese},
        {"setting en on a Chinese desktop", "en", chinese, Language::English},
        {"setting en in the C locale", "en", {"C"}, Language::English},
        {"an unknown setting is ignored", "fr", chinese, Language::Chinese},
        {"an empty setting is ignored", "", english, Language::English},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseLanguage(c.setting, c.languages), c.expected) << c.why;
}

class English : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(UseLanguage(Language::English));
    }
    void TearDown() override { UseLanguage(Language::Chinese); }
};

// Qt's own dialogs and message-box buttons speak the interface's language:
// Chinese from Qt's own catalogue, English as Qt writes them.
TEST_F(English, QtsOwnTextsFollowTheLanguage) {
    struct Text {
        const char* context;
        const char* source;
        const char* chinese;
    };
    const Text texts[] = {
        {"QPlatformTheme", "Cancel", "取消"},
        {"QPlatformTheme", "Save", "保存"},
        {"QFileDialog", "File &name:", "文件名称(&N)："},
    };
    ASSERT_TRUE(UseLanguage(Language::Chinese));
    for (const Text& t : texts)
        EXPECT_EQ(QCoreApplication::translate(t.context, t.source), QString::fromUtf8(t.chinese))
            << t.source;
    ASSERT_TRUE(UseLanguage(Language::English));
    for (const Text& t : texts)
        EXPECT_EQ(QCoreApplication::translate(t.context, t.source), QString::fromUtf8(t.source));
}

// Every kind of message, in each of its forms, has its English.
TEST_F(English, EveryMessageHasItsTranslation) {
    for (int k = 0; k <= static_cast<int>(MessageKind::SearchDone); ++k) {
        const auto kind = static_cast<MessageKind>(k);
        for (const Message& m :
             {Message::Of(kind), Message::Of(kind, 3, 9600, 1), Message::Of(kind, "COM3", "/dev/x"),
              Message::Of(kind, 2, 8).Because(Message::Of(MessageKind::PortGone))}) {
            const QString en = Said(m);
            EXPECT_FALSE(en.isEmpty()) << k;
            EXPECT_FALSE(HasChinese(en)) << k << ": " << en.toStdString();
        }
    }
    for (int code = 1; code <= 6; ++code)
        EXPECT_FALSE(HasChinese(i18n::ExceptionName(static_cast<std::uint8_t>(code),
                                                    Language::English)));
}

TEST_F(English, MessagesKeepTheirData) {
    using K = MessageKind;
    const std::pair<Message, QString> cases[] = {
        {Message::Of(K::SearchAttempt, 3, 9600), "Trying: COM-3, baud rate = 9600"},
        {Message::Of(K::SearchResult, 3, 600, 0), "Tried: COM-3, baud rate = 600, timed out"},
        {Message::Of(K::RateRefusedByPort, 1200), "The port does not support 1200 bit/s"},
        {Message::Of(K::RateUnsupported, 43000), "This program does not support 43000 bit/s"},
        {Message::Of(K::OpenFailed, "COM3", "/dev/ttyUSB0").Because(Message::Of(K::PortInUse)),
         "Opening port COM3 (/dev/ttyUSB0) failed\r\nThe port is in use by another program"},
        {Message::Of(K::WriteError, -5), "Write failed (error code -5)"},
        {Message::Of(K::OpenFailed, "COM1", "/tmp")
             .Because(Message::Of(K::NotASerialPort, static_cast<int>(NotSerial::Directory))),
         "Opening port COM1 (/tmp) failed\r\nIt is a directory, not a serial port"},
        {Message::Of(K::Exception, 3), "Module exception 03: illegal data value"},
        {Message::Of(K::Exception, 0x0B), "Module exception 0B"},
        {Message::Of(K::FrameSent, ByteArray{0x01, 0x03, 0x00, 0x28, 0x00, 0x01, 0x04, 0x02}),
         "Sent: \r\n01 03 00 28 00 01 04 02"},
        {Message::Of(K::SendFailed).Because(Message::Of(K::WriteTimeout, 3, 8)),
         "Send failed: Write timed out, sent only 3/8 bytes"},
    };
    for (const auto& [m, en] : cases) EXPECT_EQ(Said(m), en) << en.toStdString();
    UseLanguage(Language::Chinese);
    EXPECT_EQ(Said(Message::Of(K::NoAnswer)), QStringLiteral("无应答 (超时)"));
    EXPECT_EQ(Said(Message::Of(K::Exception, 3)), QStringLiteral("模块返回异常 03: 数据值非法"));
}

// The window's message boxes show their texts and the program's title translated.
TEST_F(English, MessageBoxesAreTranslated) {
    QString title, text;
    // Reads and closes the box once it is up (the box runs its own loop).
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        }
    });
    closer.start();
    const BoxPresenter tests = SetBoxPresenter({});  // the real box
    ShowBox({Said(Message::Of(MessageKind::PortNotOpen)), {}, true});
    SetBoxPresenter(tests);
    EXPECT_EQ(title, QStringLiteral("TK52 Console"));
    EXPECT_EQ(text, QStringLiteral("The port is not open!"));
}

class EnglishWindow : public English {
  protected:
    void SetUp() override {
        English::SetUp();
        ASSERT_TRUE(dir.isValid());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        sim::ModuleConfig module;
        module.drift = false;
        module.channelTenths = {253, -2048, 250, 0};  // CH2: open sensor
        line.Attach(1, module);
        win = std::make_unique<frmMain>(loop, line);
        win->Show();
    }
    void TearDown() override {
        win.reset();
        English::TearDown();
    }

    std::vector<QWidget*> Controls() const { return test::NamedControls(win.get()); }
    template <typename T>
    T* find(const char* name) const {
        return win->findChild<T*>(QString::fromUtf8(name));
    }

    QTemporaryDir dir;
    VirtualEventLoop loop;
    sim::SimLine line{loop};
    std::unique_ptr<frmMain> win;
};

TEST_F(EnglishWindow, EveryTextIsEnglish) {
    QStringList texts{win->windowTitle(), find<TrafficMonitor>("txtMonitor")->toPlainText()};
    for (QWidget* w : Controls()) {
        texts << w->toolTip() << w->accessibleName() << w->accessibleDescription();
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) texts << g->title();
        if (auto* b = qobject_cast<QPushButton*>(w)) texts << b->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) texts << e->text();
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            texts << c->currentText();
            for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
        }
    }
    EXPECT_TRUE(win->windowTitle().startsWith(QStringLiteral("TK52 RTD Console ")));
    for (const QString& t : texts) EXPECT_FALSE(HasChinese(t)) << t.toStdString();
}

TEST_F(EnglishWindow, EveryControlHasANameOfItsOwn) {
    std::set<QString> names;
    for (QWidget* w : Controls()) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(a, nullptr);
        const QString name = a->text(QAccessible::Name);
        EXPECT_FALSE(name.isEmpty()) << w->objectName().toStdString();
        EXPECT_TRUE(names.insert(name).second) << name.toStdString() << " twice";
    }
}

// English is drawn in the system's Latin interface face, where "l" and "1"
// differ, at the sizes the layout gives; Chinese keeps its Song face.
TEST_F(EnglishWindow, EnglishIsDrawnInTheLatinFaceAtTheLayoutsSizes) {
    const QStringList song = SongFamilies();
    const std::map<const char*, double> sizes = {
        {"Label5", 27.75}, {"Frame3", 10.5}, {"Combt", 10.5}, {"txtMonitor", 9}, {"CH1", 14.25}};
    for (const auto& [name, pt] : sizes) {
        SCOPED_TRACE(name);
        QWidget* w = find<QWidget>(name);
        ASSERT_NE(w, nullptr);
        EXPECT_FALSE(song.contains(QFontInfo(w->font()).family()))
            << QFontInfo(w->font()).family().toStdString();
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), pt);
    }
    // Back in Chinese, a new window is drawn in the Song face again.
    UseLanguage(Language::Chinese);
    frmMain chinese(loop, line);
    auto* label = chinese.findChild<QWidget*>(QStringLiteral("Label5"));
    EXPECT_TRUE(song.contains(QFontInfo(label->font()).family()))
        << QFontInfo(label->font()).family().toStdString();
    UseLanguage(Language::English);
}

// Alt and the underlined letter press the main buttons; the search, the
// continuous reading and the chart have a shortcut each. Every key is tried
// on a window of its own, as each press changes what the next may do.
TEST_F(EnglishWindow, MainButtonsTakeTheirMnemonicsAndShortcuts) {
    struct Key {
        QKeyCombination key;
        const char* button;
        const char* caption;  // with its marked letter
    };
    const Key keys[] = {
        {Qt::ALT | Qt::Key_S, "cmdSearch", "&Search"},
        {Qt::ALT | Qt::Key_O, "cmdOpenPort", "&Open"},
        {Qt::ALT | Qt::Key_C, "cmdClosePort", "&Close"},
        {Qt::ALT | Qt::Key_T, "cmdStartStop", "S&tart"},
        {Qt::ALT | Qt::Key_H, "cmdTrend", "C&hart"},
        {Qt::ALT | Qt::Key_A, "Command12", "Read &all"},
        {Qt::ALT | Qt::Key_R, "Command59", "&Restart"},
        {Qt::CTRL | Qt::Key_F, "cmdSearch", nullptr},
        {QKeyCombination(Qt::Key_F5), "cmdStartStop", nullptr},
        {Qt::CTRL | Qt::Key_T, "cmdTrend", nullptr},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(QKeySequence(k.key).toString().toStdString());
        win = std::make_unique<frmMain>(loop, line);
        win->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
        auto* b = find<QPushButton>(k.button);
        if (qstrcmp(k.button, "cmdClosePort") == 0) {
            find<QPushButton>("cmdOpenPort")->click();  // Close takes keys while the port is open
            ASSERT_TRUE(b->isEnabled());
        }
        if (k.caption) {
            EXPECT_EQ(b->text(), QString::fromUtf8(k.caption));
        }
        QSignalSpy clicks(b, &QPushButton::clicked);
        QTest::keyClick(win.get(), k.key.key(), k.key.keyboardModifiers());
        // A mnemonic presses the button as a click would be seen, a moment later.
        if (clicks.isEmpty()) clicks.wait(2000);
        EXPECT_EQ(clicks.count(), 1) << k.button;
    }
    // The key of a disabled button does nothing.
    win = std::make_unique<frmMain>(loop, line);
    win->Show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    auto* search = find<QPushButton>("cmdSearch");
    search->setEnabled(false);
    QSignalSpy clicks(search, &QPushButton::clicked);
    QTest::keyClick(win.get(), Qt::Key_F, Qt::ControlModifier);
    QTest::keyClick(win.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_FALSE(clicks.wait(300));
}

// Each caption, and each text the console later puts into a control (the
// start button's other caption, a temperature field's error text), is
// measured in its control's font against the room the style leaves it inside
// the control's laid-out size.
TEST_F(EnglishWindow, NoCaptionIsCutOff) {
    const std::set<QString> kTemperatureFields = {"CH1", "CH2", "CH3", "CH4", "NtcTemp"};
    int measured = 0;
    const auto fits = [&](QWidget* w, const QString& caption, int room) {
        ++measured;
        // A mnemonic's marker is not drawn; its letter is underlined.
        const QString text = QString(caption).remove(QLatin1Char('&'));
        const int need = w->fontMetrics().horizontalAdvance(text);
        EXPECT_LE(need, room) << w->objectName().toStdString() << ": \"" << text.toStdString()
                              << "\" needs " << need << " px, has " << room;
    };
    for (QWidget* w : Controls()) {
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            QStyleOptionButton opt;
            opt.initFrom(b);
            opt.text = b->text();
            const int room =
                b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
            fits(b, b->text(), room);
            // Its other caption, once continuous reading runs.
            if (b->objectName() == QLatin1String("cmdStartStop"))
                fits(b, QCoreApplication::translate("MainWindow", "停止"), room);
        } else if (auto* e = qobject_cast<QLineEdit*>(w);
                   e && kTemperatureFields.count(e->objectName())) {
            // What a temperature field shows for the module's error value.
            QStyleOptionFrame opt;
            opt.initFrom(e);
            opt.lineWidth = e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e);
            const int room =
                e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e).width() -
                e->textMargins().left() - e->textMargins().right() -
                4;  // QLineEdit keeps 2 pixels free on each side of its text
            fits(e, MarkedText(std::string(kTextTempError)), room);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            fits(l, l->text(), l->contentsRect().width());
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            QStyleOptionGroupBox opt;
            opt.initFrom(g);
            opt.text = g->title();
            opt.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
            const QRect label =
                g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
            fits(g, g->title(), g->width() - label.left());
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox opt;
            opt.initFrom(c);
            opt.editable = c->isEditable();
            const int room =
                c->style()
                    ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c)
                    .width();
            // The entries the translation changed (the others are the module's
            // own names and numbers, the same in both languages).
            for (const char* zh : {"PT100(三线)", "PT1000(三线)", "请选择"}) {
                const QString en = QCoreApplication::translate("MainWindow", zh);
                if (c->findText(en) >= 0 || c->currentText() == en) fits(c, en, room);
            }
        }
    }
    EXPECT_GE(measured, 50);
}

// The trend window that 曲线 ("Chart") opens speaks English too.
TEST_F(EnglishWindow, TrendWindowIsEnglish) {
    find<QPushButton>("cmdTrend")->click();
    QWidget* trend = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != win.get() && w->isVisible() && w->windowTitle() == "Chart") trend = w;
    ASSERT_NE(trend, nullptr) << "no window titled Chart";
    QStringList texts;
    for (QWidget* w : trend->findChildren<QWidget*>()) {
        if (auto* l = qobject_cast<QLabel*>(w)) texts << l->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) texts << b->text();
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i) texts << c->itemText(i);
        if (auto* t = qobject_cast<QTableWidget*>(w))
            for (int i = 0; i < t->columnCount(); ++i)
                if (t->horizontalHeaderItem(i)) texts << t->horizontalHeaderItem(i)->text();
    }
    EXPECT_GT(texts.size(), 10);
    for (const QString& t : texts) EXPECT_FALSE(HasChinese(t)) << t.toStdString();
}

TEST_F(EnglishWindow, MonitorLinesAndFieldsOfTheCoreAreEnglish) {
    find<QLineEdit>("Slaveaddr")->setText(QStringLiteral("1"));
    find<QComboBox>("Combt")->setCurrentIndex(5);
    find<QPushButton>("cmdOpenPort")->click();
    find<QPushButton>("Command12")->click();  // all four temperatures
    loop.Advance(2000);
    EXPECT_EQ(find<QLineEdit>("CH1")->text(), QStringLiteral("25.3"));
    EXPECT_EQ(find<QLineEdit>("CH2")->text(), QStringLiteral("Error"));
    const QString monitor = find<TrafficMonitor>("txtMonitor")->toPlainText();
    EXPECT_TRUE(monitor.contains(QStringLiteral("Sent: "))) << monitor.toStdString();
    EXPECT_TRUE(monitor.contains(QStringLiteral("Received: "))) << monitor.toStdString();
    EXPECT_FALSE(HasChinese(monitor)) << monitor.toStdString();
}

}  // namespace
}  // namespace tk52
