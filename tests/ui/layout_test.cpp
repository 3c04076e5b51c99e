// The main window as laid out: every control's name, parent, place and size
// (in pixels at 96 dpi), font, caption, list items, tooltip and tab position;
// the window's own frame, caption, icon and timers; focus and Tab.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "MainLayout.h"
#include "tk52/test/QtApp.h"
#include "tk52/test/FakeSerialLibrary.h"
#include "tk52/loop/VirtualEventLoop.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/ui/TrafficMonitor.h"
#include "tk52/ui/frmMain.h"

namespace tk52 {
namespace {

// Pixel places at 96 dpi (the layout's twips divided by 15). Font 0 is the
// window's own font, 14.25 pt.
struct Place {
    const char* name;
    const char* parent;  // nullptr: the window's client area
    int x, y, w, h;
    double fontPt;
    bool bold;
    int tab;
};

const std::vector<Place> kPlaces = {
    {"Label5", nullptr, 15, 8, 624, 41, 27.75, true, 2},
    {"Frame1", nullptr, 16, 56, 262, 73, 9, false, 1},
    {"Frame15", nullptr, 288, 72, 65, 54, 10.5, false, 66},
    {"Command61", nullptr, 464, 80, 89, 33, 9, false, 68},
    {"Command59", nullptr, 560, 72, 89, 41, 0, false, 69},
    {"Frame4", nullptr, 440, 128, 209, 63, 10.5, false, 48},
    {"Frame3", nullptr, 15, 135, 193, 180, 10.5, false, 20},
    {"Frame2", nullptr, 216, 135, 209, 180, 10.5, false, 14},
    {"Frame5", nullptr, 440, 200, 209, 57, 10.5, false, 3},
    {"Frame7", nullptr, 440, 264, 209, 57, 10.5, false, 6},
    {"Frame24", nullptr, 16, 328, 193, 49, 10.5, false, 59},
    {"Frame23", nullptr, 216, 328, 209, 51, 10.5, false, 55},
    {"Frame11", nullptr, 440, 328, 209, 51, 10.5, false, 63},
    {"Frame6", nullptr, 16, 392, 193, 57, 10.5, false, 45},
    {"Command23", nullptr, 576, 456, 55, 22, 0, false, 43},
    {"txtMonitor", nullptr, 15, 464, 630, 107, 9, false, 0},
    {"ComboPort", "Frame1", 8, 16, 65, 20, 9, false, 13},
    {"Combt", "Frame1", 80, 16, 81, 22, 10.5, false, 23},
    {"StopBit", "Frame1", 168, 16, 81, 22, 10.5, false, 53},
    {"Parity", "Frame1", 168, 40, 81, 22, 10.5, false, 54},
    {"cmdClosePort", "Frame1", 32, 40, 37, 23, 9, false, 11},
    {"cmdOpenPort", "Frame1", 96, 39, 39, 23, 9, false, 12},
    {"Command1", "Frame1", 264, 15, 89, 49, 0, false, 24},
    {"Slaveaddr", "Frame15", 7, 21, 49, 25, 0, false, 67},
    {"CH1", "Frame3", 8, 21, 65, 25, 0, false, 21},
    {"Command8", "Frame3", 81, 21, 89, 25, 0, false, 22},
    {"CH2", "Frame3", 7, 51, 65, 25, 0, false, 26},
    {"Command9", "Frame3", 81, 51, 89, 25, 0, false, 25},
    {"CH3", "Frame3", 7, 81, 65, 25, 0, false, 28},
    {"Command10", "Frame3", 81, 81, 89, 25, 0, false, 27},
    {"CH4", "Frame3", 7, 111, 65, 25, 0, false, 30},
    {"Command11", "Frame3", 81, 112, 89, 25, 0, false, 29},
    {"Command12", "Frame3", 27, 144, 111, 25, 10.5, false, 31},
    {"Command24", "Frame2", 156, 0, 52, 22, 9, false, 44},
    {"Command3", "Frame2", 8, 24, 57, 25, 0, false, 17},
    {"just1", "Frame2", 72, 24, 57, 25, 0, false, 15},
    {"Command2", "Frame2", 144, 24, 57, 25, 0, false, 16},
    {"Command13", "Frame2", 9, 54, 57, 25, 0, false, 32},
    {"just2", "Frame2", 73, 54, 57, 25, 0, false, 34},
    {"Command14", "Frame2", 144, 54, 57, 25, 0, false, 33},
    {"Command15", "Frame2", 9, 84, 57, 25, 0, false, 35},
    {"just3", "Frame2", 73, 84, 57, 25, 0, false, 37},
    {"Command16", "Frame2", 145, 84, 57, 25, 0, false, 36},
    {"Command17", "Frame2", 9, 114, 57, 25, 0, false, 38},
    {"just4", "Frame2", 73, 114, 57, 25, 0, false, 40},
    {"Command18", "Frame2", 145, 114, 57, 25, 0, false, 39},
    {"Command19", "Frame2", 9, 144, 90, 25, 10.5, false, 41},
    {"Command22", "Frame2", 108, 144, 93, 25, 10.5, false, 42},
    {"Command26", "Frame4", 9, 24, 40, 25, 10.5, false, 49},
    {"Array_type_CH1", "Frame4", 56, 24, 97, 20, 9, false, 51},
    {"Command27", "Frame4", 161, 24, 42, 25, 10.5, false, 50},
    {"Command56", "Frame4", 152, 0, 52, 22, 9, false, 52},
    {"Command21", "Frame5", 5, 24, 57, 25, 0, false, 4},
    {"fhGPRSaddr", "Frame5", 69, 24, 65, 25, 0, false, 9},
    {"Command20", "Frame5", 144, 24, 56, 25, 0, false, 5},
    {"Command6", "Frame7", 8, 24, 49, 25, 0, false, 7},
    {"bt", "Frame7", 64, 24, 81, 22, 10.5, false, 10},
    {"Command7", "Frame7", 152, 24, 49, 25, 0, false, 8},
    {"Command64", "Frame24", 8, 16, 49, 25, 0, false, 60},
    {"usart_stop", "Frame24", 64, 16, 65, 22, 10.5, false, 62},
    {"Command65", "Frame24", 136, 16, 49, 25, 0, false, 61},
    {"Command60", "Frame23", 8, 16, 49, 25, 0, false, 58},
    {"usart_PS", "Frame23", 64, 16, 81, 22, 10.5, false, 56},
    {"Command28", "Frame23", 152, 16, 49, 25, 0, false, 57},
    {"random_ID", "Frame11", 7, 16, 113, 25, 0, false, 64},
    {"Command36", "Frame11", 136, 16, 57, 25, 0, false, 65},
    {"NtcTemp", "Frame6", 16, 24, 97, 25, 0, false, 46},
    {"Command25", "Frame6", 128, 24, 57, 25, 0, false, 47},
    // Continuous reading: right of the module temperature, last in tab order.
    {"Frame25", nullptr, 216, 392, 209, 57, 10.5, false, 70},
    {"ComboInterval", "Frame25", 8, 24, 65, 22, 10.5, false, 71},
    {"cmdStartStop", "Frame25", 80, 22, 57, 25, 0, false, 72},
    {"cmdTrend", "Frame25", 144, 22, 57, 25, 0, false, 73},
    {"cmdSearch", nullptr, 362, 80, 93, 33, 9, false, 74},
    {"cmdCalibrate", nullptr, 440, 430, 81, 24, 9, false, 75},
    {"cmdSaveRecord", nullptr, 528, 430, 121, 24, 9, false, 76},
};

// Captions of buttons, frames and the label; initial texts of the fields.
const std::vector<std::pair<const char*, const char*>> kTexts = {
    {"Label5", "TK52 调试软件"},
    {"Frame1", "通迅口"},
    {"Frame15", "地址"},
    {"Command61", "复位通信参数"},
    {"Command59", "重启模块"},
    {"Frame4", "传感器类型设置"},
    {"Frame3", "实时温度(℃)"},
    {"Frame2", "偏移值设置"},
    {"Frame5", "站地址设置"},
    {"Frame7", "波特率"},
    {"Frame24", "停止位"},
    {"Frame23", "校验"},
    {"Frame11", "ID"},
    {"Frame6", "模块温度"},
    {"Command23", "CLR"},
    {"cmdClosePort", "关闭"},
    {"cmdOpenPort", "打开"},
    {"Command1", "自动查找"},
    {"Slaveaddr", "0"},
    {"CH1", ""},
    {"Command8", "读取CH1"},
    {"CH2", ""},
    {"Command9", "读取CH2"},
    {"CH3", ""},
    {"Command10", "读取CH3"},
    {"CH4", ""},
    {"Command11", "读取CH4"},
    {"Command12", "读取所有"},
    {"Command24", "Reset"},
    {"Command3", "设置"},
    {"just1", "0"},
    {"Command2", "读取"},
    {"Command13", "设置"},
    {"just2", "0"},
    {"Command14", "读取"},
    {"Command15", "设置"},
    {"just3", "0"},
    {"Command16", "读取"},
    {"Command17", "设置"},
    {"just4", "0"},
    {"Command18", "读取"},
    {"Command19", "设置所有"},
    {"Command22", "读取所有"},
    {"Command26", "设置"},
    {"Command27", "读取"},
    {"Command56", "Reset"},
    {"Command21", "设置"},
    {"fhGPRSaddr", ""},
    {"Command20", "读取"},
    {"Command6", "设置"},
    {"Command7", "读取"},
    {"Command64", "设置"},
    {"Command65", "读取"},
    {"Command60", "设置"},
    {"Command28", "读取"},
    {"random_ID", ""},
    {"Command36", "读取"},
    {"NtcTemp", ""},
    {"Command25", "读取"},
    {"Frame25", "连续读取"},
    {"cmdStartStop", "开始"},
    {"cmdTrend", "曲线"},
    {"cmdSearch", "自动查找"},
    {"cmdCalibrate", "校准"},
    {"cmdSaveRecord", "保存调试记录"},
};

const QStringList kBaudItems = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                "19200", "38400", "43000", "56000", "57600", "115200"};

const std::vector<std::pair<const char*, QStringList>> kListItems = {
    {"ComboPort", {}},
    {"Combt", kBaudItems},
    {"StopBit", {"1", "2"}},
    {"Parity", {"None", "Odd", "Even"}},
    {"bt", kBaudItems},
    {"usart_stop", {"1.0", "1.5", "2.0"}},
    {"usart_PS", {"NONE", "ODD", "EVEN"}},
    {"Array_type_CH1",
     {"PT100(三线)", "PT1000(三线)", "PT100+K", "PT100+J", "PT100+R", "PT100+S", "PT100+T",
      "PT100+E", "PT100+B", "PT100+N", "PT100+(±300mV)", "PT1000+2V(20MA)"}},
};

const std::vector<std::pair<const char*, const char*>> kToolTips = {
    {"Command61", "在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1"},
    {"Slaveaddr", "需要配置的设备的站地址,广播用0"},
    {"Frame2", "(-12.8-12.7)"},
    {"just1", "设置范围为(-12.8~12.7)"},
    {"just2", "设置范围为(-12.8~12.7)"},
    {"just3", "设置范围为(-12.8~12.7)"},
    {"just4", "设置范围为(-12.8~12.7)"},
    {"Combt", "不支持43000"},
    {"Parity", "不支持43000"},
    {"bt", "不支持43000"},
    {"StopBit", "不支持1.5位"},
    {"Command1", "请先关闭串口"},
    {"usart_stop", "PC端不支持1.5，可使用2.0停止位测试"},
    {"usart_PS", "可设置为物理量或AD值显示"},
    {"random_ID", "硬件随机编号"},
    {"ComboInterval", "连续读取的间隔"},
    {"cmdStartStop", "按间隔连续读取四个通道的温度"},
    {"cmdTrend", "四个通道的温度曲线"},
    {"cmdSearch", "请先关闭串口"},
    {"cmdCalibrate", "按参考温度校准一个通道的偏移"},
    {"cmdSaveRecord", "保存本模块的调试记录 (JSON, HTML, PDF)"},
};

bool IsFocusKind(const QWidget* w) {
    return !qobject_cast<const QLabel*>(w) && !qobject_cast<const QGroupBox*>(w);
}

class LayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::EnsureApp();
        ASSERT_TRUE(sandbox.Valid());
        win = std::make_unique<frmMain>(loop, lib);
    }

    template <typename T = QWidget>
    T* find(const char* name) const {
        return win->findChild<T*>(QString::fromUtf8(name));
    }
    QComboBox* list(const char* name) const { return find<QComboBox>(name); }

    test::SettingsSandbox sandbox;
    VirtualEventLoop loop;
    FakeSerialLibrary lib;  // no ports
    std::unique_ptr<frmMain> win;
};

TEST_F(LayoutTest, EveryControlHasItsParentPlaceSizeAndFont) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
    for (const auto& p : kPlaces) {
        SCOPED_TRACE(p.name);
        QWidget* w = find(p.name);
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->parentWidget(), nullptr);
        EXPECT_EQ(w->parentWidget()->objectName(),
                  QString::fromUtf8(p.parent ? p.parent : "frmMain"));
        EXPECT_EQ(w->geometry(), QRect(p.x, p.y, p.w, p.h));
        EXPECT_DOUBLE_EQ(w->font().pointSizeF(), p.fontPt > 0 ? p.fontPt : 14.25);
        EXPECT_EQ(w->font().bold(), p.bold);
        EXPECT_TRUE(w->isVisibleTo(win.get()));
        EXPECT_TRUE(w->isEnabled());
        EXPECT_EQ(w->focusPolicy() != Qt::NoFocus, IsFocusKind(w));
    }
}

// One row of the command table per command button of the window, and a
// button for every row: the panel's open, close and search buttons and the
// monitor's CLR are the only buttons that send no command.
TEST_F(LayoutTest, EveryCommandButtonHasItsRowAndEveryRowItsButton) {
    std::set<std::string> buttons;
    for (auto* b : win->findChildren<QPushButton*>()) buttons.insert(b->objectName().toStdString());
    for (const char* own :
         {"cmdOpenPort", "cmdClosePort", "Command1", "cmdSearch", "Command23", "cmdStartStop",
          "cmdTrend", "cmdCalibrate", "cmdSaveRecord"})
        EXPECT_EQ(buttons.erase(own), 1u) << own;
    std::set<std::string> rows;
    for (const CommandRow& row : CommandTable())
        EXPECT_TRUE(rows.insert(std::string(row.button)).second) << row.button;
    EXPECT_EQ(buttons, rows);
    EXPECT_EQ(rows.size(), 31u);
}

TEST_F(LayoutTest, WindowIsFixedSizeWithCloseButtonOnly) {
    EXPECT_EQ(win->size(), QSize(655, 584));
    EXPECT_EQ(win->minimumSize(), win->maximumSize());
    const Qt::WindowFlags f = win->windowFlags();
    EXPECT_TRUE(f & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
    EXPECT_DOUBLE_EQ(win->font().pointSizeF(), 14.25);
    EXPECT_EQ(win->windowTitle(),
              QStringLiteral("TK52 热电阻型 调试软件 http://www.veltrano.example"));
}

TEST_F(LayoutTest, CaptionEndsWithTheStoredWebAddress) {
    QSettings s(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TK52 调试软件"),
                QStringLiteral("TK52 调试软件"));
    s.setValue(QStringLiteral("Config/WebAddress"), QStringLiteral("https://maker.example/tk52"));
    s.sync();
    frmMain other(loop, lib);
    EXPECT_EQ(other.windowTitle(),
              QStringLiteral("TK52 热电阻型 调试软件 https://maker.example/tk52"));
}

TEST_F(LayoutTest, CaptionsTextsAndToolTips) {
    for (const auto& [name, text] : kTexts) {
        SCOPED_TRACE(name);
        QWidget* w = find(name);
        ASSERT_NE(w, nullptr);
        const QString want = QString::fromUtf8(text);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(b->text(), want);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(g->title(), want);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), want);
            EXPECT_TRUE(l->alignment() & Qt::AlignHCenter);
            EXPECT_EQ(l->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(e->text(), want);
            EXPECT_TRUE(e->alignment() & Qt::AlignHCenter);
            EXPECT_FALSE(e->isReadOnly());
        } else {
            ADD_FAILURE() << "unexpected kind";
        }
    }
    const auto tips = [&](const char* name) -> QString {
        for (const auto& [n, t] : kToolTips)
            if (qstrcmp(n, name) == 0) return QString::fromUtf8(t);
        return {};
    };
    for (const auto& p : kPlaces) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(find(p.name)->toolTip(), tips(p.name));
    }
}

TEST_F(LayoutTest, ListsHoldTheirItemsWithNothingSelected) {
    for (const auto& [name, items] : kListItems) {
        SCOPED_TRACE(name);
        QComboBox* c = list(name);
        ASSERT_NE(c, nullptr);
        QStringList got;
        for (int i = 0; i < c->count(); ++i) got << c->itemText(i);
        EXPECT_EQ(got, items);
        EXPECT_EQ(c->currentIndex(), -1);
        EXPECT_EQ(c->isEditable(), qstrcmp(name, "Array_type_CH1") == 0);
    }
    EXPECT_EQ(list("Array_type_CH1")->currentText(), QStringLiteral("请选择"));
}

// The continuous-reading frame takes the free space right of "模块温度": it
// overlaps none of the other controls of the window.
TEST_F(LayoutTest, ContinuousReadingLiesInTheFreeSpaceWithItsIntervals) {
    const QRect frame = find("Frame25")->geometry();
    for (const auto& p : kPlaces) {
        if (p.parent || qstrcmp(p.name, "Frame25") == 0) continue;
        EXPECT_FALSE(frame.intersects(find(p.name)->geometry())) << p.name;
    }
    EXPECT_TRUE(QRect(QPoint(0, 0), win->size()).contains(frame));
    QComboBox* c = list("ComboInterval");
    QStringList got;
    for (int i = 0; i < c->count(); ++i) got << c->itemText(i);
    EXPECT_EQ(got, (QStringList{"1 s", "2 s", "5 s", "10 s", "60 s"}));
    EXPECT_EQ(c->currentText(), "1 s");
    EXPECT_FALSE(c->isEditable());
}

TEST_F(LayoutTest, MonitorStartsWithItsFourLinesAndWraps) {
    auto* m = find<TrafficMonitor>("txtMonitor");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Text(),
              "本软件不支持43000波特率\r\n自动查找功能只能接一个设备\r\n"
              "8种热电偶类型可选择，\r\n正负温测量，温度精确到一位小数点\r\n");
    EXPECT_FALSE(m->isReadOnly());
    EXPECT_EQ(m->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(m->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_NE(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

TEST_F(LayoutTest, ClrButtonIsDrawnOverTheMonitor) {
    QWidget* clr = find("Command23");
    // Every pixel of the button, the part over the monitor included, is the
    // button's own.
    for (const QPoint corner :
         {QPoint(576, 456), QPoint(630, 456), QPoint(576, 477), QPoint(630, 477), QPoint(600, 470)})
        EXPECT_EQ(win->childAt(corner), clr) << corner.x() << "," << corner.y();
    QWidget* below = win->childAt(QPoint(300, 500));
    while (below && below->parentWidget() != win.get()) below = below->parentWidget();
    EXPECT_EQ(below, find("txtMonitor"));
}

TEST_F(LayoutTest, SearchButtonLiesOutsideItsFrame) {
    QWidget* frame = find("Frame1");
    QWidget* cmd1 = find("Command1");
    EXPECT_FALSE(frame->rect().intersects(cmd1->geometry()));
    EXPECT_TRUE(cmd1->isEnabled());
    EXPECT_TRUE(cmd1->isVisibleTo(win.get()));
    EXPECT_EQ(frame->childAt(frame->width() - 1, 30), nullptr);
}

// The visible search button and its progress bar take free space of the
// window: they overlap no other control, and the bar waits hidden.
TEST_F(LayoutTest, VisibleSearchAndItsProgressLieInTheFreeSpace) {
    auto* bar = find<QProgressBar>("searchProgress");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(440, 404, 209, 26));
    EXPECT_FALSE(bar->isVisibleTo(win.get()));
    EXPECT_EQ(bar->focusPolicy(), Qt::NoFocus);
    for (const char* own : {"cmdSearch", "searchProgress"}) {
        const QRect place = find(own)->geometry();
        EXPECT_TRUE(QRect(QPoint(0, 0), win->size()).contains(place)) << own;
        for (const auto& p : kPlaces) {
            if (p.parent || qstrcmp(p.name, own) == 0) continue;
            EXPECT_FALSE(place.intersects(find(p.name)->geometry())) << own << " " << p.name;
        }
    }
}

// The commissioning buttons lie in the free space under the search's
// progress: they overlap no other control, the hidden bar included.
TEST_F(LayoutTest, CommissioningButtonsLieInTheFreeSpace) {
    for (const char* own : {"cmdCalibrate", "cmdSaveRecord"}) {
        const QRect place = find(own)->geometry();
        EXPECT_TRUE(QRect(QPoint(0, 0), win->size()).contains(place)) << own;
        for (const auto& p : kPlaces) {
            if (p.parent || qstrcmp(p.name, own) == 0) continue;
            EXPECT_FALSE(place.intersects(find(p.name)->geometry())) << own << " " << p.name;
        }
        EXPECT_FALSE(place.intersects(find("searchProgress")->geometry())) << own;
        EXPECT_FALSE(place.intersects(find("txtMonitor")->geometry())) << own;
    }
}

TEST_F(LayoutTest, FontsAreSongStyle) {
    const QStringList songFaces = {"宋体",           "SimSun",           "NSimSun",
                                   "AR PL UMing CN", "AR PL SungtiL GB", "Noto Serif CJK SC"};
    for (const char* name : {"Label5", "txtMonitor", "Combt", "Command8"}) {
        SCOPED_TRACE(name);
        const QFontInfo info(find(name)->font());
        EXPECT_TRUE(songFaces.contains(info.family())) << info.family().toStdString();
        EXPECT_EQ(find(name)->font().families().value(0), QStringLiteral("宋体"));
    }
}

TEST_F(LayoutTest, IconHasA256ColourAndA32BitImage) {
    // The icon file's directory: two 24 by 24 entries of 8 and 32 bits a pixel.
    QFile file(QStringLiteral(":/tk52/window/tk52-window.ico"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray ico = file.readAll();
    const auto u16 = [&](int at) {
        return static_cast<unsigned>(static_cast<unsigned char>(ico[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(ico[at + 1])) << 8;
    };
    ASSERT_GE(ico.size(), 6 + 2 * 16);
    EXPECT_EQ(u16(2), 1u);  // an icon, not a cursor
    ASSERT_EQ(u16(4), 2u);
    for (int i = 0; i < 2; ++i) {
        const int entry = 6 + 16 * i;
        EXPECT_EQ(static_cast<unsigned char>(ico[entry]), 24);
        EXPECT_EQ(static_cast<unsigned char>(ico[entry + 1]), 24);
        EXPECT_EQ(u16(entry + 6), i == 0 ? 8u : 32u);
    }
    // Both images decode, and the window wears the icon.
    QImageReader reader(QStringLiteral(":/tk52/window/tk52-window.ico"));
    int images = 0;
    do {
        const QImage img = reader.read();
        ASSERT_FALSE(img.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(img.size(), QSize(24, 24));
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);      // transparent corner
        EXPECT_EQ(qAlpha(img.pixel(12, 18)), 255);  // the thermometer's bulb
        ++images;
    } while (reader.jumpToNextImage());
    EXPECT_EQ(images, 2);
    EXPECT_FALSE(win->windowIcon().pixmap(24, 24).isNull());
}

TEST_F(LayoutTest, TimersAsLaidOut) {
    EXPECT_FALSE(win->Core().Timer1().enabled());
    EXPECT_EQ(win->Core().Timer1().interval(), 300);
    // Interval 0: the port object sets it for each silence it awaits.
    EXPECT_EQ(win->Core().timerPCComm().interval(), 0);
}

// The module's baud list never keeps 43000 (the field contract table, in
// tests/ui/field_contract_test.cpp); the port's rate list has no such rule.
TEST_F(LayoutTest, PortRateListKeeps43000) {
    list("Combt")->setCurrentIndex(8);
    EXPECT_EQ(list("Combt")->currentIndex(), 8);
    EXPECT_EQ(list("Combt")->currentText(), QStringLiteral("43000"));
}

TEST_F(LayoutTest, DoublesAtTwiceTheDpi) {
    QWidget plain;
    auto* monitor = new QPlainTextEdit;
    const auto controls = BuildMainLayout(&plain, monitor, 192);
    EXPECT_EQ(plain.size(), QSize(1310, 1168));
    for (const auto& p : kPlaces) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(controls.at(QString::fromUtf8(p.name))->geometry(),
                  QRect(2 * p.x, 2 * p.y, 2 * p.w, 2 * p.h));
    }
}

class ShownLayoutTest : public LayoutTest {
  protected:
    void SetUp() override {
        LayoutTest::SetUp();
        win->Show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
    }
};

TEST_F(ShownLayoutTest, OpensCentredWithFocusInTheMonitor) {
    EXPECT_EQ(QApplication::focusWidget(), find("txtMonitor"));
    const QRect avail = win->screen()->availableGeometry();
    EXPECT_LE(std::abs(win->frameGeometry().center().x() - avail.center().x()), 1);
    EXPECT_LE(std::abs(win->frameGeometry().center().y() - avail.center().y()), 1);
}

TEST_F(ShownLayoutTest, TabWalksTheControlsByTabPosition) {
    // Tab passes disabled controls by (the port panel's close button starts so).
    std::vector<const Place*> order;
    for (const auto& p : kPlaces)
        if (IsFocusKind(find(p.name)) && find(p.name)->isEnabled()) order.push_back(&p);
    std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->tab < b->tab; });

    std::vector<std::string> want, got;
    for (const Place* p : order) want.push_back(p->name);
    for (std::size_t i = 0; i < order.size(); ++i) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        // The focus may sit in a list's inner line edit.
        while (f->objectName().isEmpty() && f->parentWidget()) f = f->parentWidget();
        got.push_back(f->objectName().toStdString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(want[1], "Command21");
}

TEST_F(ShownLayoutTest, ClrIsClickableWhereItLiesOverTheMonitor) {
    auto* monitor = find<TrafficMonitor>("txtMonitor");
    // A click on the window where the button's lower part lies over the
    // monitor (the monitor starts at y 464) reaches the button.
    QTest::mouseClick(win->windowHandle(), Qt::LeftButton, {}, QPoint(596, 474));
    EXPECT_EQ(monitor->Text(), " ");
}

TEST_F(ShownLayoutTest, SpaceOnTheHiddenSearchButtonPressesIt) {
    auto* cmd1 = find<QPushButton>("Command1");
    find("Combt")->setFocus();
    QTest::keyClick(find("Combt"), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), cmd1);
    QSignalSpy clicks(cmd1, &QPushButton::clicked);
    QTest::keyClick(cmd1, Qt::Key_Space);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(ShownLayoutTest, LeavingTheBaudListAppliesItsRule) {
    QComboBox* bt = list("bt");
    {
        const QSignalBlocker quiet(bt);  // lands on 8 without the change event
        bt->setCurrentIndex(8);
    }
    bt->setFocus();
    QTest::keyClick(bt, Qt::Key_Tab);
    EXPECT_EQ(bt->currentIndex(), 5);
}

// The sensor list takes typing; typed text, even an entry's own, is not a
// choice from the list.
TEST_F(ShownLayoutTest, TypingIntoTheSensorListSelectsNothing) {
    QComboBox* sensor = list("Array_type_CH1");
    sensor->setCurrentIndex(2);
    sensor->setFocus();
    sensor->lineEdit()->selectAll();
    QTest::keyClicks(sensor->lineEdit(), QStringLiteral("PT100+J"));
    EXPECT_EQ(sensor->currentIndex(), -1);
    EXPECT_EQ(sensor->currentText(), QStringLiteral("PT100+J"));
    QTest::keyClick(sensor->lineEdit(), Qt::Key_Return);
    QTest::keyClick(sensor->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(sensor->currentIndex(), -1);
    EXPECT_EQ(sensor->currentText(), QStringLiteral("PT100+J"));
    EXPECT_EQ(sensor->count(), 12);  // nothing was added
}

}  // namespace
}  // namespace tk52
