#include "tk52/ui/frmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QScreen>
#include <algorithm>
#include <functional>
#include <optional>
#include <map>
#include <stdexcept>

#include "CommissionDialogs.h"
#include "Controls.h"
#include "MainLayout.h"
#include "TrendPlacement.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Decode.h"
#include "tk52/protocol/Transactions.h"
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

// Alt and this letter press the button in English: its first occurrence in
// the caption is marked. Chinese captions stay as they are.
struct Mnemonic {
    const char* control;
    char letter;
};
constexpr Mnemonic kMnemonics[] = {
    {"cmdOpenPort", 'O'}, {"cmdClosePort", 'C'}, {"cmdSearch", 'S'},  {"cmdStartStop", 't'},
    {"cmdTrend", 'h'},    {"Command12", 'a'},    {"Command59", 'R'},
};

QString WithMnemonic(std::string_view control, const QString& caption) {
    if (CurrentLanguage() != Language::English) return caption;
    for (const Mnemonic& m : kMnemonics) {
        if (control != m.control) continue;
        // The letter that starts a word, else its first occurrence.
        qsizetype at = -1;
        for (qsizetype i = 0; i < caption.size() && at < 0; ++i)
            if ((i == 0 || caption[i - 1] == QLatin1Char(' ')) &&
                caption[i].toLower() == QChar(QLatin1Char(m.letter)).toLower())
                at = i;
        if (at < 0) at = caption.indexOf(QLatin1Char(m.letter), 0, Qt::CaseInsensitive);
        if (at < 0) return caption;
        return QString(caption).insert(at, QLatin1Char('&'));
    }
    return caption;
}

// The shortcuts, in both languages.
struct KeyDef {
    const char* control;
    QKeyCombination key;
};
const KeyDef kShortcuts[] = {
    {"cmdSearch", Qt::CTRL | Qt::Key_F},
    {"cmdStartStop", QKeyCombination(Qt::Key_F5)},
    {"cmdTrend", Qt::CTRL | Qt::Key_T},
};

// Where the trend window was, "x,y,width,height": its top left corner on
// the desktop and its size.
constexpr const char* kKeyTrendPlace = "Trend/Place";
// The trend window never opens smaller than this.
constexpr QSize kTrendSmallest(480, 360);

std::optional<QRect> ParseRect(const std::string& text) {
    const QStringList parts = QString::fromStdString(text).split(QLatin1Char(','));
    if (parts.size() != 4) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    if (v[2] <= 0 || v[3] <= 0) return std::nullopt;
    return QRect(v[0], v[1], v[2], v[3]);
}

// Runs `what` when the watched object gets an event of type `type`.
class EventWatch final : public QObject {
  public:
    EventWatch(QEvent::Type type, std::function<void()> what) : type_(type), what_(std::move(what)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == type_) what_();
        return QObject::eventFilter(watched, e);
    }

  private:
    QEvent::Type type_;
    std::function<void()> what_;
};

}  // namespace

// The window's controls as the core's host: the display fields, the monitor
// and the port panel. Everything else is the core's.
struct frmMain::Impl final : ConsoleHost {
    // Without settings of its own, the window keeps the settings file's.
    Impl(frmMain& w, EventLoop& l, SerialLibrary& lib, SettingsStore* settings)
        : win(w),
          loop(l),
          ownSettings(settings ? nullptr : std::make_unique<QtSettingsStore>()),
          store(settings ? *settings : *ownSettings),
          core(l, lib, store, *this) {}

    frmMain& win;
    EventLoop& loop;
    std::unique_ptr<SettingsStore> ownSettings;
    SettingsStore& store;
    bool shown = false;
    std::map<QString, QWidget*> controls;
    TrafficMonitor* txtMonitor = nullptr;
    // Last: made after the controls it shows itself in, released before them.
    ConsoleCore core;
    // Calibration and the record through the core, and their dialogs, made
    // at their first click.
    commission::ConsoleModule module{core};
    SessionCalibrations session;
    std::unique_ptr<CalibrationDialog> calibrate;
    std::unique_ptr<RecordDialog> record;
    // Made at the first click of 曲线; shows the core's readings.
    std::unique_ptr<TrendWindow> trend;
    std::unique_ptr<QObject> trendWatch;
    // Where the console put the trend window itself (none when it opened
    // where the operator had left it): a place the operator never changed is
    // not remembered, so that the next session places it by the main window
    // again, wherever that opens.
    std::optional<QRect> trendPlacedAt;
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
    void ShowValue(const FieldValue& v) override;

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
    // The visible search button goes with the hidden one.
    void SetEnabled(std::string_view name, bool on) override {
        control(name)->setEnabled(on);
        if (name == "Command1") control("cmdSearch")->setEnabled(on);
    }
    void ShowSearchProgress(std::int32_t port, std::int32_t rate, double done) override;
    void SearchEnded(bool found) override;

    static void SelectIndex(QComboBox* c, int i) {
        c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1);
    }

    void Build();
    void BindBaudListRule();
    void BindClicks();
    void BindContinuousReading();
    void BindKeys();
    void ShowTrend();
    void PlaceTrendWindow();
    void SaveTrendPlace();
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
    BindKeys();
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
    onClick("cmdSearch", [this] { core.SearchClick(); });
    onClick("Command23", [this] { txtMonitor->Clear(); });
    onClick("cmdCalibrate", [this] {
        if (!calibrate) calibrate = std::make_unique<CalibrationDialog>(loop, core, module, session, &win);
        calibrate->show();
        calibrate->raise();
    });
    onClick("cmdSaveRecord", [this] {
        if (!record) record = std::make_unique<RecordDialog>(core, module, session, &win);
        record->show();
        record->raise();
    });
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
        e->setText(MarkedText(text));
    } else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
        c->setCurrentIndex(-1);
        c->setEditText(MarkedText(text));
    }
}

int frmMain::Impl::ListIndex(Field f) const {
    auto* c = qobject_cast<QComboBox*>(field(f));
    return c ? c->currentIndex() : -1;
}

void frmMain::Impl::SetListIndex(Field f, int index) {
    if (auto* c = qobject_cast<QComboBox*>(field(f))) SelectIndex(c, index);
}

// A value from the module, made text here: a number as the console writes it,
// an open sensor in the interface's language. Lists select its position.
void frmMain::Impl::ShowValue(const FieldValue& v) {
    auto* e = qobject_cast<QLineEdit*>(field(v.field));
    const bool number = v.form == ReplyForm::Temperature || v.form == ReplyForm::Offset ||
                        v.form == ReplyForm::Unsigned;
    if (!e || !number) {
        DisplayFields::ShowValue(v);
        return;
    }
    e->setText(v.state == FieldValue::State::SensorOpen ? MarkedText(std::string(kTextTempError))
                                                        : QString::fromStdString(ValueText(v)));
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
            ->setText(WithMnemonic("cmdStartStop",
                                   core.Continuous().Running()
                                       ? QCoreApplication::translate("MainWindow", "停止")
                                       : QCoreApplication::translate("MainWindow", "开始")));
    });
    QObject::connect(button("cmdTrend"), &QPushButton::clicked, &win, [this] { ShowTrend(); });
}

void frmMain::Impl::ShowTrend() {
    if (!trend) {
        trend = std::make_unique<TrendWindow>(core.Live(), loop, &win);
        trendWatch = std::make_unique<EventWatch>(QEvent::Hide, [this] { SaveTrendPlace(); });
        trend->installEventFilter(trendWatch.get());
        PlaceTrendWindow();
        trend->show();
        // Its frame is known once it is shown: moved back onto the screen if
        // the frame made it stick out.
        const QScreen* s = trend->screen();
        if (s && !s->availableGeometry().contains(trend->frameGeometry()))
            trend->move(OnArea(trend->frameGeometry(), s->availableGeometry()).topLeft());
        if (trendPlacedAt) trendPlacedAt = QRect(trend->pos(), trend->size());
    }
    trend->show();
    trend->raise();
    trend->activateWindow();
}

// Where the operator last left it, if that is still on a screen; else beside
// the main window, or where it leaves the main window's controls in view.
void frmMain::Impl::PlaceTrendWindow() {
    const QScreen* s = win.screen() ? win.screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect area = s->availableGeometry();
    if (const auto saved = ParseRect(store.Value(kKeyTrendPlace).value_or(""))) {
        for (const QScreen* any : QGuiApplication::screens()) {
            if (const auto place = RememberedTrendPlace(any->availableGeometry(), *saved)) {
                trend->move(place->topLeft());
                trend->resize(place->size());
                trendPlacedAt.reset();
                return;
            }
        }
    }
    // The main window's first columns hold the port panel, the readings,
    // continuous reading and the visible search: they stay in view.
    const QRect mainFrame = win.frameGeometry();
    const int border = win.geometry().left() - mainFrame.left();
    int keep = 0;
    for (const char* name : {"Frame25", "cmdSearch"})
        keep = std::max(keep, control(name)->geometry().right() + 1 + border);
    const QSize frameExtra = trend->frameGeometry().size() - trend->size();
    trend->ensurePolished();
    if (trend->layout()) trend->layout()->activate();
    const QSize smallest = kTrendSmallest.expandedTo(trend->minimumSize())
                               .expandedTo(trend->minimumSizeHint());
    const TrendPlace place = PlaceTrend(area, mainFrame, keep, trend->size() + frameExtra,
                                        smallest + frameExtra);
    if (place.moveMainTo) win.move(*place.moveMainTo);
    trend->move(place.trend.topLeft());
    trend->resize(place.trend.size() - frameExtra);
    trendPlacedAt = QRect(trend->pos(), trend->size());
}

void frmMain::Impl::SaveTrendPlace() {
    if (!trend) return;
    const QRect r(trend->pos(), trend->size());
    if (trendPlacedAt && !MovedByOperator(*trendPlacedAt, r)) return;
    trendPlacedAt.reset();  // from now on it stays where the operator put it
    store.SetValue(kKeyTrendPlace, QStringLiteral("%1,%2,%3,%4")
                                       .arg(r.x())
                                       .arg(r.y())
                                       .arg(r.width())
                                       .arg(r.height())
                                       .toStdString());
}

// The progress bar shows the attempt under way and how far the search is.
void frmMain::Impl::ShowSearchProgress(std::int32_t port, std::int32_t rate, double done) {
    auto* bar = qobject_cast<QProgressBar*>(control("searchProgress"));
    bar->setValue(static_cast<int>(done * kSearchProgressSteps));
    bar->setFormat(QCoreApplication::translate("MainWindow", "正在查找 COM%1, %2 bit/s")
                       .arg(port)
                       .arg(rate));
    bar->setAccessibleDescription(bar->format());
    bar->show();
}

// The progress goes; after a module was found the focus goes to the port
// list, where the found port is selected, ready for 打开.
void frmMain::Impl::SearchEnded(bool found) {
    control("searchProgress")->hide();
    if (found) control("ComboPort")->setFocus(Qt::OtherFocusReason);
}

// Keys: Alt and a letter on the main buttons in English (their captions
// show it underlined), and a shortcut each for the search, continuous
// reading and the trend window in both languages.
void frmMain::Impl::BindKeys() {
    for (const Mnemonic& m : kMnemonics) {
        QPushButton* b = button(m.control);
        b->setText(WithMnemonic(m.control, b->text()));
    }
    for (const KeyDef& k : kShortcuts) {
        auto* shortcut = new QShortcut(QKeySequence(k.key), &win);
        QPushButton* b = button(k.control);
        QObject::connect(shortcut, &QShortcut::activated, b, [b] {
            if (b->isEnabled()) b->click();
        });
    }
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
    if (d_->trend) d_->trend->close();  // the program ends with the main window (its place is kept)
    d_->core.Unload();
    QWidget::closeEvent(e);
}

}  // namespace tk52
