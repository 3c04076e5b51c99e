#include "MainLayout.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>

#include "AccessibleNames.h"
#include "Controls.h"
#include "tk52/core/ContinuousReading.h"
#include "tk52/loop/Translate.h"
#include "tk52/protocol/ListTexts.h"
#include "tk52/ui/ListName.h"
#include "tk52/ui/SongFont.h"
#include "tk52/ui/Twips.h"

namespace tk52 {
namespace {

using K = ControlKind;

constexpr int kNoTab = -1;

// A caption, list item or tooltip of the table in the interface's language.
QString Tr(const char* text) {
    return QCoreApplication::translate("MainWindow", text);
}

// Top-level items first, then the children of each frame; a frame comes
// before its children.
const std::vector<ControlDef> kControls = {
    // name, kind, parent, caption, left, top, width, height, font, tab
    {"Label5", K::Label, nullptr, QT_TRANSLATE_NOOP("MainWindow", "TK52 调试软件"), 225, 120, 9360,
     615, 27.75, 2},
    {"Frame1", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "通迅口"), 240, 840, 3930, 1095,
     9, 1},
    {"Frame15", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "地址"), 4320, 1080, 975, 810,
     10.5, 66},
    {"Command61", K::Button, nullptr, QT_TRANSLATE_NOOP("MainWindow", "复位通信参数"), 6960, 1200,
     1335, 495, 9, 68},
    {"Command59", K::Button, nullptr, QT_TRANSLATE_NOOP("MainWindow", "重启模块"), 8400, 1080, 1335,
     615, 0, 69},
    {"Frame4", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "传感器类型设置"), 6600, 1920,
     3135, 945, 10.5, 48},
    {"Frame3", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "实时温度(℃)"), 225, 2025, 2895,
     2700, 10.5, 20},
    {"Frame2", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "偏移值设置"), 3240, 2025, 3135,
     2700, 10.5, 14},
    {"Frame5", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "站地址设置"), 6600, 3000, 3135,
     855, 10.5, 3},
    {"Frame7", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "波特率"), 6600, 3960, 3135, 855,
     10.5, 6},
    {"Frame24", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "停止位"), 240, 4920, 2895, 735,
     10.5, 59},
    {"Frame23", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "校验"), 3240, 4920, 3135, 765,
     10.5, 55},
    {"Frame11", K::Frame, nullptr, "ID", 6600, 4920, 3135, 765, 10.5, 63},
    {"Frame6", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "模块温度"), 240, 5880, 2895, 855,
     10.5, 45},
    {"txtMonitor", K::Monitor, nullptr, "", 225, 6960, 9450, 1605, 9, 0},
    {"Command23", K::Button, nullptr, "CLR", 8640, 6840, 825, 330, 0, 43},

    // Port panel
    {"ComboPort", K::List, "Frame1", "", 120, 240, 975, 300, 9, 13},
    {"Combt", K::List, "Frame1", "", 1200, 240, 1215, 330, 10.5, 23},
    {"StopBit", K::List, "Frame1", "", 2520, 240, 1215, 330, 10.5, 53},
    {"Parity", K::List, "Frame1", "", 2520, 600, 1215, 330, 10.5, 54},
    {"cmdClosePort", K::Button, "Frame1", QT_TRANSLATE_NOOP("MainWindow", "关闭"), 480, 600, 555,
     345, 9, 11},
    {"cmdOpenPort", K::Button, "Frame1", QT_TRANSLATE_NOOP("MainWindow", "打开"), 1440, 585, 585,
     345, 9, 12},
    {"Command1", K::Button, "Frame1", QT_TRANSLATE_NOOP("MainWindow", "自动查找"), 3960, 225, 1335,
     735, 0, 24},

    // Station address
    {"Slaveaddr", K::Field, "Frame15", "0", 105, 315, 735, 375, 0, 67},

    // Channel temperatures
    {"CH1", K::Field, "Frame3", "", 120, 315, 975, 375, 0, 21},
    {"Command8", K::Button, "Frame3", QT_TRANSLATE_NOOP("MainWindow", "读取CH1"), 1215, 315, 1335,
     375, 0, 22},
    {"CH2", K::Field, "Frame3", "", 105, 765, 975, 375, 0, 26},
    {"Command9", K::Button, "Frame3", QT_TRANSLATE_NOOP("MainWindow", "读取CH2"), 1215, 765, 1335,
     375, 0, 25},
    {"CH3", K::Field, "Frame3", "", 105, 1215, 975, 375, 0, 28},
    {"Command10", K::Button, "Frame3", QT_TRANSLATE_NOOP("MainWindow", "读取CH3"), 1215, 1215, 1335,
     375, 0, 27},
    {"CH4", K::Field, "Frame3", "", 105, 1665, 975, 375, 0, 30},
    {"Command11", K::Button, "Frame3", QT_TRANSLATE_NOOP("MainWindow", "读取CH4"), 1215, 1680, 1335,
     375, 0, 29},
    {"Command12", K::Button, "Frame3", QT_TRANSLATE_NOOP("MainWindow", "读取所有"), 405, 2160, 1665,
     375, 10.5, 31},

    // Channel offsets
    {"Command24", K::Button, "Frame2", "Reset", 2340, 0, 780, 330, 9, 44},
    {"Command3", K::Button, "Frame2", QT_TRANSLATE_NOOP("MainWindow", "设置"), 120, 360, 855, 375,
     0, 17},
    {"just1", K::Field, "Frame2", "0", 1080, 360, 855, 375, 0, 15},
    {"Command2", K::Button, "Frame2", QT_TRANSLATE_NOOP("MainWindow", "读取"), 2160, 360, 855, 375,
     0, 16},
    {"Command13", K::Button, "Frame2", QT_TRANSLATE_NOOP("MainWindow", "设置"), 135, 810, 855, 375,
     0, 32},
    {"just2", K::Field, "Frame2", "0", 1095, 810, 855, 375, 0, 34},
    {"Command14", K::Button, "Frame2", QT_TRANSLATE_NOOP("MainWindow", "读取"), 2160, 810, 855, 375,
     0, 33},
    {"Command15", K::Button, "Frame2", QT_TRANSLATE_NOOP("MainWindow", "设置"), 135, 1260, 855, 375,
     0, 35},
    {"just3", K::Field, "Frame2", "0", 1095, 1260, 855, 375, 0, 37},
    {"Command16", K::Button, "Frame2", QT_TRANSLATE_NOOP("MainWindow", "读取"), 2175, 1260, 855,
     375, 0, 36},
    {"Command17", K::Button, "Frame2", QT_TRANSLATE_NOOP("MainWindow", "设置"), 135, 1710, 855, 375,
     0, 38},
    {"just4", K::Field, "Frame2", "0", 1095, 1710, 855, 375, 0, 40},
    {"Command18", K::Button, "Frame2", QT_TRANSLATE_NOOP("MainWindow", "读取"), 2175, 1710, 855,
     375, 0, 39},
    {"Command19", K::Button, "Frame2", QT_TRANSLATE_NOOP("MainWindow", "设置所有"), 135, 2160, 1350,
     375, 10.5, 41},
    {"Command22", K::Button, "Frame2", QT_TRANSLATE_NOOP("MainWindow", "读取所有"), 1620, 2160,
     1395, 375, 10.5, 42},

    // Sensor type
    {"Command26", K::Button, "Frame4", QT_TRANSLATE_NOOP("MainWindow", "设置"), 135, 360, 600, 375,
     10.5, 49},
    {"Array_type_CH1", K::EditList, "Frame4", QT_TRANSLATE_NOOP("MainWindow", "请选择"), 840, 360,
     1455, 300, 9, 51},
    {"Command27", K::Button, "Frame4", QT_TRANSLATE_NOOP("MainWindow", "读取"), 2415, 360, 630, 375,
     10.5, 50},
    {"Command56", K::Button, "Frame4", "Reset", 2280, 0, 780, 330, 9, 52},

    // Device station address
    {"Command21", K::Button, "Frame5", QT_TRANSLATE_NOOP("MainWindow", "设置"), 75, 360, 855, 375,
     0, 4},
    {"fhGPRSaddr", K::Field, "Frame5", "", 1035, 360, 975, 375, 0, 9},
    {"Command20", K::Button, "Frame5", QT_TRANSLATE_NOOP("MainWindow", "读取"), 2160, 360, 840, 375,
     0, 5},

    // Device baud rate
    {"Command6", K::Button, "Frame7", QT_TRANSLATE_NOOP("MainWindow", "设置"), 120, 360, 735, 375,
     0, 7},
    {"bt", K::List, "Frame7", "", 960, 360, 1215, 330, 10.5, 10},
    {"Command7", K::Button, "Frame7", QT_TRANSLATE_NOOP("MainWindow", "读取"), 2280, 360, 735, 375,
     0, 8},

    // Device stop bits
    {"Command64", K::Button, "Frame24", QT_TRANSLATE_NOOP("MainWindow", "设置"), 120, 240, 735, 375,
     0, 60},
    {"usart_stop", K::List, "Frame24", "", 960, 240, 975, 330, 10.5, 62},
    {"Command65", K::Button, "Frame24", QT_TRANSLATE_NOOP("MainWindow", "读取"), 2040, 240, 735,
     375, 0, 61},

    // Device parity
    {"Command60", K::Button, "Frame23", QT_TRANSLATE_NOOP("MainWindow", "设置"), 120, 240, 735, 375,
     0, 58},
    {"usart_PS", K::List, "Frame23", "", 960, 240, 1215, 330, 10.5, 56},
    {"Command28", K::Button, "Frame23", QT_TRANSLATE_NOOP("MainWindow", "读取"), 2280, 240, 735,
     375, 0, 57},

    // Hardware ID
    {"random_ID", K::Field, "Frame11", "", 105, 240, 1695, 375, 0, 64},
    {"Command36", K::Button, "Frame11", QT_TRANSLATE_NOOP("MainWindow", "读取"), 2040, 240, 855,
     375, 0, 65},

    // Module temperature
    {"NtcTemp", K::Field, "Frame6", "", 240, 360, 1455, 375, 0, 46},
    {"Command25", K::Button, "Frame6", QT_TRANSLATE_NOOP("MainWindow", "读取"), 1920, 360, 855, 375,
     0, 47},

    // Continuous reading, in the free space right of the module temperature;
    // its controls come after all the others in the tab order.
    {"Frame25", K::Frame, nullptr, QT_TRANSLATE_NOOP("MainWindow", "连续读取"), 3240, 5880, 3135,
     855, 10.5, 70},
    {"ComboInterval", K::List, "Frame25", "", 120, 360, 975, 330, 10.5, 71},
    {"cmdStartStop", K::Button, "Frame25", QT_TRANSLATE_NOOP("MainWindow", "开始"), 1200, 330, 855,
     375, 0, 72},
    {"cmdTrend", K::Button, "Frame25", QT_TRANSLATE_NOOP("MainWindow", "曲线"), 2160, 330, 855, 375,
     0, 73},

    // The search one can see, in the free space between the address and the
    // module's restart buttons (Command1 stays where it is, beyond its
    // frame); its progress in the free space right of continuous reading,
    // shown while a search runs.
    {"cmdSearch", K::Button, nullptr, QT_TRANSLATE_NOOP("MainWindow", "自动查找"), 5430, 1200, 1395,
     495, 9, 74},
    {"searchProgress", K::Progress, nullptr, "", 6600, 6060, 3135, 390, 9, kNoTab},

    // Commissioning, below the search's progress: calibration of a channel
    // against a reference, and the module's record.
    {"cmdCalibrate", K::Button, nullptr, QT_TRANSLATE_NOOP("MainWindow", "校准"), 6600, 6450, 1215,
     360, 9, 75},
    {"cmdSaveRecord", K::Button, nullptr, QT_TRANSLATE_NOOP("MainWindow", "保存调试记录"), 7920,
     6450, 1815, 360, 9, 76},
};

template <std::size_t N>
QStringList Items(const std::array<std::string_view, N>& texts) {
    QStringList items;
    for (auto t : texts) items << QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    return items;
}

QStringList ListItems(const QString& name) {
    if (name == QLatin1String("Combt") || name == QLatin1String("bt"))
        return Items(kDeviceBaudList);
    if (name == QLatin1String("StopBit")) return Items(kPortStopBitsList);
    if (name == QLatin1String("Parity")) return Items(kPortParityList);
    if (name == QLatin1String("usart_stop")) return Items(kStopBitsList);
    if (name == QLatin1String("usart_PS")) return Items(kParityList);
    if (name == QLatin1String("ComboInterval")) {
        QStringList items;
        for (const char* c : kReadingIntervalCaptions) items << QString::fromUtf8(c);
        return items;
    }
    if (name == QLatin1String("Array_type_CH1")) {
        QStringList items;
        for (const auto& e : kSensorTable) items << Tr(std::string(e.text).c_str());
        return items;
    }
    return {};
}

QString ToolTip(const QString& name) {
    static const std::map<QString, const char*> tips = {
        {"Command61",
         QT_TRANSLATE_NOOP(
             "MainWindow",
             "在模块上电2秒内发送指令可进行波特率，校验，停止位，站地址复位成9600，8 N 1 1")},
        {"Slaveaddr", QT_TRANSLATE_NOOP("MainWindow", "需要配置的设备的站地址,广播用0")},
        {"Frame2", "(-12.8-12.7)"},
        {"just1", QT_TRANSLATE_NOOP("MainWindow", "设置范围为(-12.8~12.7)")},
        {"just2", QT_TRANSLATE_NOOP("MainWindow", "设置范围为(-12.8~12.7)")},
        {"just3", QT_TRANSLATE_NOOP("MainWindow", "设置范围为(-12.8~12.7)")},
        {"just4", QT_TRANSLATE_NOOP("MainWindow", "设置范围为(-12.8~12.7)")},
        {"Combt", QT_TRANSLATE_NOOP("MainWindow", "不支持43000")},
        {"Parity", QT_TRANSLATE_NOOP("MainWindow", "不支持43000")},
        {"bt", QT_TRANSLATE_NOOP("MainWindow", "不支持43000")},
        {"StopBit", QT_TRANSLATE_NOOP("MainWindow", "不支持1.5位")},
        {"Command1", QT_TRANSLATE_NOOP("MainWindow", "请先关闭串口")},
        {"cmdSearch", QT_TRANSLATE_NOOP("MainWindow", "请先关闭串口")},
        {"usart_stop", QT_TRANSLATE_NOOP("MainWindow", "PC端不支持1.5，可使用2.0停止位测试")},
        {"usart_PS", QT_TRANSLATE_NOOP("MainWindow", "可设置为物理量或AD值显示")},
        {"random_ID", QT_TRANSLATE_NOOP("MainWindow", "硬件随机编号")},
        {"ComboInterval", QT_TRANSLATE_NOOP("MainWindow", "连续读取的间隔")},
        {"cmdStartStop", QT_TRANSLATE_NOOP("MainWindow", "按间隔连续读取四个通道的温度")},
        {"cmdTrend", QT_TRANSLATE_NOOP("MainWindow", "四个通道的温度曲线")},
        {"cmdCalibrate", QT_TRANSLATE_NOOP("MainWindow", "按参考温度校准一个通道的偏移")},
        {"cmdSaveRecord", QT_TRANSLATE_NOOP("MainWindow", "保存本模块的调试记录 (JSON, HTML, PDF)")},
    };
    auto it = tips.find(name);
    return it == tips.end() ? QString() : Tr(it->second);
}

QWidget* MakeControl(const ControlDef& d, QWidget* parent, QPlainTextEdit* monitor) {
    const QString caption = Tr(d.caption);
    switch (d.kind) {
        case K::Label: {
            auto* l = new QLabel(caption, parent);
            l->setAlignment(Qt::AlignCenter);
            return l;
        }
        case K::Frame:
            return new QGroupBox(caption, parent);
        case K::Button: {
            auto* b = new QPushButton(caption, parent);
            b->setAutoDefault(true);  // Enter presses the focused button, as Space does
            return b;
        }
        case K::Field: {
            auto* e = new QLineEdit(caption, parent);
            e->setAlignment(Qt::AlignCenter);
            return e;
        }
        case K::List: {
            auto* c = new DropList(parent);
            c->addItems(ListItems(QString::fromUtf8(d.name)));
            c->setCurrentIndex(-1);
            return c;
        }
        case K::EditList: {
            auto* c = new EditList(parent);
            c->addItems(ListItems(QString::fromUtf8(d.name)));
            c->setCurrentIndex(-1);
            c->setEditText(caption);
            return c;
        }
        case K::Progress: {
            auto* p = new QProgressBar(parent);
            p->setRange(0, kSearchProgressSteps);
            p->setTextVisible(true);
            p->hide();
            return p;
        }
        case K::Monitor:
            monitor->setParent(parent);
            monitor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            monitor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            monitor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            monitor->setTabChangesFocus(true);  // Tab leaves the monitor, as in every field
            return monitor;
    }
    return nullptr;
}

// In the English face a few captions are wider than in the Song face: such a
// button's font is made smaller, a quarter point at a time, until its
// caption fits inside the button (the size the layout gives stays).
void FitCaption(QPushButton* b) {
    QFont font = b->font();
    const auto room = [b] {
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        return b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width();
    };
    const QString text = QString(b->text()).remove(QLatin1Char('&'));
    while (QFontMetrics(font).horizontalAdvance(text) > room() && font.pointSizeF() > 7) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        b->setFont(font);
    }
}

}  // namespace

const std::vector<ControlDef>& MainWindowControls() {
    return kControls;
}

std::map<QString, QWidget*> BuildMainLayout(QWidget* window, QPlainTextEdit* monitor, double dpi) {
    std::map<QString, QWidget*> byName;
    const auto px = [dpi](int twips) { return twipsToPx(twips, dpi); };

    window->setFont(InterfaceFont(kWindowFontPt));
    window->setFixedSize(px(kClientWidthTwips), px(kClientHeightTwips));

    for (const auto& d : kControls) {
        QWidget* parent = d.parent ? byName.at(QString::fromUtf8(d.parent)) : window;
        QWidget* w = MakeControl(d, parent, monitor);
        const QString name = QString::fromUtf8(d.name);
        w->setObjectName(name);
        w->setGeometry(px(d.left), px(d.top), px(d.width), px(d.height));
        QFont font = InterfaceFont(d.fontPt > 0 ? d.fontPt : kWindowFontPt);
        if (d.kind == K::Label) {
            font.setBold(true);
            QPalette pal = w->palette();
            pal.setColor(QPalette::WindowText, QColor(0, 0, 255));
            w->setPalette(pal);
        }
        w->setFont(font);
        if (auto* b = qobject_cast<QPushButton*>(w); b && LatinFace()) FitCaption(b);
        if (d.kind == K::Label || d.kind == K::Frame || d.kind == K::Progress)
            w->setFocusPolicy(Qt::NoFocus);
        const QString tip = ToolTip(name);
        if (!tip.isEmpty()) w->setToolTip(tip);
        // For a screen reader: what the control is, and its tooltip. A list
        // is named by a label, so that its entry can be read too.
        if (auto* list = dynamic_cast<ReadableList*>(w))
            NameList(list, AccessibleNameOf(d.name));
        else
            w->setAccessibleName(AccessibleNameOf(d.name));
        if (!tip.isEmpty()) w->setAccessibleDescription(tip);
        byName[name] = w;
    }

    // Tab order: by tab position, among the controls that take the focus.
    std::vector<const ControlDef*> focusable;
    for (const auto& d : kControls)
        if (d.kind != K::Label && d.kind != K::Frame && d.kind != K::Progress && d.tab != kNoTab)
            focusable.push_back(&d);
    std::sort(focusable.begin(), focusable.end(),
              [](const ControlDef* a, const ControlDef* b) { return a->tab < b->tab; });
    for (std::size_t i = 1; i < focusable.size(); ++i)
        QWidget::setTabOrder(byName.at(QString::fromUtf8(focusable[i - 1]->name)),
                             byName.at(QString::fromUtf8(focusable[i]->name)));

    // CLR lies over the monitor's upper right corner and is drawn above it.
    byName.at(QStringLiteral("Command23"))->raise();
    return byName;
}

}  // namespace tk52
