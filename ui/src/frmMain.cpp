#include "tk52/ui/frmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <map>
#include <stdexcept>

#include "Controls.h"
#include "MainLayout.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Requests.h"
#include "tk52/ui/Language.h"
#include "tk52/ui/MessageBoxes.h"
#include "tk52/ui/TrafficMonitor.h"
#include "tk52/ui/TrendWindow.h"
#include "tk52/ui/Twips.h"

namespace tk52 {

namespace {

QString ToQ(const std::string& s) {
    return QString::fromStdString(s);
}
QString ToQ(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string FromQ(const QString& s) {
    return s.toStdString();
}

const char* PanelListName(PanelList list) {
    switch (list) {
        case PanelList::ComboPort:
            return "ComboPort";
        case PanelList::Combt:
            return "Combt";
        case PanelList::StopBit:
            return "StopBit";
        case PanelList::Parity:
            return "Parity";
    }
    return "";
}

}  // namespace

// The window's controls as the core's host: the display fields, the monitor
// and the port panel. Everything else is the core's.
struct frmMain::Impl final : ConsoleHost {
    // Without settings of its own, the window keeps the settings file's.
    Impl(frmMain& w, EventLoop& l, SerialLibrary& lib, SettingsStore* settings)
        : win(w),
          loop(l),
          ownSettings(settings ? nullptr : std::make_unique<QtSettingsStore>()),
          core(l, lib, settings ? *settings : *ownSettings, *this) {}

    frmMain& win;
    EventLoop& loop;
    std::unique_ptr<SettingsStore> ownSettings;
    bool shown = false;
    std::map<QString, QWidget*> controls;
    TrafficMonitor* txtMonitor = nullptr;
    // Last: made after the controls it shows itself in, released before them.
    ConsoleCore core;
    // Made at the first click of 曲线; shows the core's readings.
    std::unique_ptr<TrendWindow> trend;
    Connection readingChanged;

    QWidget* control(std::string_view name) const {
        auto it = controls.find(ToQ(name));
        if (it == controls.end())
            throw std::logic_error("the window has no control named " + std::string(name));
        return it->second;
    }
    QComboBox* list(std::string_view name) const { return qobject_cast<QComboBox*>(control(name)); }
    QComboBox* list(PanelList l) const { return list(PanelListName(l)); }
    QPushButton* button(std::string_view name) const {
        return qobject_cast<QPushButton*>(control(name));
    }
    QWidget* field(Field f) const { return control(FieldName(f)); }

    // DisplayFields
    std::string Text(Field f) const override;
    void SetText(Field f, const std::string& text) override;
    int ListIndex(Field f) const override;
    void SetListIndex(Field f, int index) override;

    // ConsoleHost
    // What the core says, in the interface's language.
    void Monitor(const Message& m) override { txtMonitor->AddMonitorLine(FromQ(Said(m))); }
    void Show(const Message& m) override {
        const i18n::BoxLook look = i18n::LookOf(m.kind);
        ShowBox({Said(m), look.warningTitle ? i18n::WarningTitle(CurrentLanguage()) : QString(),
                 look.informationIcon});
    }
    void SetPortEntries(const std::vector<PortEntry>& entries) override;
    int PanelCount(PanelList l) const override { return list(l)->count(); }
    std::string PanelText(PanelList l, int i) const override { return FromQ(list(l)->itemText(i)); }
    int PanelIndex(PanelList l) const override { return list(l)->currentIndex(); }
    void SetPanelIndex(PanelList l, int i) override { SelectIndex(list(l), i); }
    void SetEnabled(std::string_view name, bool on) override { control(name)->setEnabled(on); }

    static void SelectIndex(QComboBox* c, int i) {
        c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1);
    }

    void Build();
    void BindBaudListRule();
    void BindClicks();
    void BindContinuousReading();
    void ShowTrend();
};

void frmMain::Impl::Build() {
    win.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
    win.setWindowTitle(QCoreApplication::translate("MainWindow", "TK52 热电阻型 调试软件 ") +
                       MakerWebAddress());
    win.setWindowIcon(QIcon(QStringLiteral(":/tk52/window/tk52-window.ico")));

    txtMonitor = new TrafficMonitor();
    controls = BuildMainLayout(&win, txtMonitor, ScreenLogicalDpi());

    BindBaudListRule();
    BindClicks();
    BindContinuousReading();
}

// One button per row of the command table (a row without its control is an
// error of the layout), the port panel's three buttons, and the monitor's
// clear button.
void frmMain::Impl::BindClicks() {
    const auto onClick = [this](std::string_view name, auto handler) {
        QObject::connect(button(name), &QPushButton::clicked, &win, handler);
    };
    for (const CommandRow& row : CommandTable()) {
        const std::string_view name = row.button;
        onClick(name, [this, name] { core.RunCommand(name); });
    }
    onClick("cmdOpenPort", [this] { core.OpenPortClick(); });
    onClick("cmdClosePort", [this] { core.ClosePortClick(); });
    onClick("Command1", [this] { core.SearchClick(); });
    onClick("Command23", [this] { txtMonitor->Clear(); });
}

std::string frmMain::Impl::Text(Field f) const {
    QWidget* w = field(f);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return FromQ(e->text());
    if (auto* c = qobject_cast<QComboBox*>(w)) return FromQ(c->currentText());
    return {};
}

void frmMain::Impl::SetText(Field f, const std::string& text) {
    QWidget* w = field(f);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(FieldText(text));
    } else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
        c->setCurrentIndex(-1);
        c->setEditText(FieldText(text));
    }
}

int frmMain::Impl::ListIndex(Field f) const {
    auto* c = qobject_cast<QComboBox*>(field(f));
    return c ? c->currentIndex() : -1;
}

void frmMain::Impl::SetListIndex(Field f, int index) {
    if (auto* c = qobject_cast<QComboBox*>(field(f))) SelectIndex(c, index);
}

// 开始 starts reading at the chosen interval and becomes 停止; a new interval
// takes effect at once. 曲线 opens the trend window beside the main window.
void frmMain::Impl::BindContinuousReading() {
    QComboBox* interval = list("ComboInterval");
    interval->setCurrentIndex(0);
    const auto chosenMs = [interval] {
        const int i = std::max(interval->currentIndex(), 0);
        return kReadingIntervalsMs[static_cast<std::size_t>(i)];
    };
    QObject::connect(button("cmdStartStop"), &QPushButton::clicked, &win, [this, chosenMs] {
        if (core.Continuous().Running())
            core.StopReadingClick();
        else
            core.StartReadingClick(chosenMs());
    });
    QObject::connect(interval, &QComboBox::currentIndexChanged, &win, [this, chosenMs] {
        if (core.Continuous().Running()) core.StartReadingClick(chosenMs());
    });
    readingChanged = core.Continuous().Changed.connect([this] {
        button("cmdStartStop")
            ->setText(core.Continuous().Running()
                          ? QCoreApplication::translate("MainWindow", "停止")
                          : QCoreApplication::translate("MainWindow", "开始"));
    });
    QObject::connect(button("cmdTrend"), &QPushButton::clicked, &win, [this] { ShowTrend(); });
}

void frmMain::Impl::ShowTrend() {
    if (!trend) {
        trend = std::make_unique<TrendWindow>(core.Live(), loop, &win);
        // Right of the main window, moved back as far as it must to lie on
        // the screen (beside a centred main window it seldom fits).
        const QRect main = win.frameGeometry();
        QPoint at(main.right() + 8, main.top());
        if (const QScreen* s = win.screen() ? win.screen() : QGuiApplication::primaryScreen()) {
            const QRect area = s->availableGeometry();
            const QSize size = trend->frameGeometry().size();
            at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width())));
            at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height())));
        }
        trend->move(at);
    }
    trend->show();
    trend->raise();
    trend->activateWindow();
}

// Each port entry shows its device as its tooltip.
void frmMain::Impl::SetPortEntries(const std::vector<PortEntry>& entries) {
    QComboBox* comboPort = list(PanelList::ComboPort);
    comboPort->clear();
    for (const PortEntry& e : entries) {
        comboPort->addItem(ToQ(e.text));
        if (!e.device.empty())
            comboPort->setItemData(comboPort->count() - 1, ToQ(e.device), Qt::ToolTipRole);
    }
    comboPort->setCurrentIndex(-1);
}

// The device baud-rate list never keeps "43000": on its change, click and
// validate events an index 8 becomes 5 ("9600"). Setting the index from code
// passes through here too, so a module that reports code 8 shows "9600".
void frmMain::Impl::BindBaudListRule() {
    auto* bt = static_cast<DropList*>(list("bt"));
    const auto rule = [bt] {
        const int index = bt->currentIndex();
        const int wanted = ApplyBaudListRule(index);
        if (wanted != index) bt->setCurrentIndex(wanted);
    };
    QObject::connect(bt, &QComboBox::currentIndexChanged, bt, rule);
    QObject::connect(bt, &QComboBox::activated, bt, rule);
    bt->onValidate = rule;
}

frmMain::frmMain(EventLoop& loop, SerialLibrary& lib, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Impl>(*this, loop, lib, nullptr)) {
    setObjectName(QStringLiteral("frmMain"));
    d_->Build();
}

frmMain::frmMain(EventLoop& loop, SerialLibrary& lib, SettingsStore& settings, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Impl>(*this, loop, lib, &settings)) {
    setObjectName(QStringLiteral("frmMain"));
    d_->Build();
}

frmMain::~frmMain() {
    d_->core.Unload();
}

void frmMain::Show() {
    const bool first = !d_->shown;
    if (first) {
        d_->shown = true;
        d_->core.Load();
    }
    show();
    if (first) {
        const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (s) {
            QRect frame = frameGeometry();
            frame.moveCenter(s->availableGeometry().center());
            move(frame.topLeft());
        }
        d_->txtMonitor->setFocus(Qt::OtherFocusReason);
    }
    raise();
    activateWindow();
}

ConsoleCore& frmMain::Core() {
    return d_->core;
}

TrendWindow* frmMain::Trend() {
    return d_->trend.get();
}

void frmMain::closeEvent(QCloseEvent* e) {
    if (d_->trend) d_->trend->close();  // the program ends with the main window
    d_->core.Unload();
    QWidget::closeEvent(e);
}

}  // namespace tk52
