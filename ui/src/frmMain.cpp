#include "tk52/ui/frmMain.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <map>

#include "Controls.h"
#include "MainLayout.h"
#include "PortSettings.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/protocol/Requests.h"
#include "tk52/protocol/Transactions.h"
#include "tk52/search/SearchController.h"
#include "tk52/serial/QtSerialLibrary.h"
#include "tk52/serial/cComm.h"
#include "tk52/ui/TrafficMonitor.h"
#include "tk52/ui/Twips.h"

namespace tk52 {

namespace {

constexpr int kTimer1IntervalMs = 300;

const char* const kMsgNoPort = "未发现串口!";
const char* const kTitleWarning = "警告";

// The device command buttons: each click runs the command of its name.
const char* const kCommandButtons[] = {
    "Command61", "Command59", "Command8",  "Command9",  "Command10", "Command11", "Command12",
    "Command24", "Command3",  "Command2",  "Command13", "Command14", "Command15", "Command16",
    "Command17", "Command18", "Command19", "Command22", "Command26", "Command27", "Command56",
    "Command21", "Command20", "Command6",  "Command7",  "Command64", "Command65", "Command60",
    "Command28", "Command36", "Command25",
};

QString ToQ(const std::string& s) {
    return QString::fromStdString(s);
}
std::string FromQ(const QString& s) {
    return s.toStdString();
}

}  // namespace

// The window's side of the core: its controls as the display fields of the
// transactions, and as the host of the device search.
struct frmMain::Impl final : DisplayFields, SearchHost {
    Impl(frmMain& w, EventLoop& l, SerialLibrary& s) : win(w), loop(l), lib(s) {}

    frmMain& win;
    EventLoop& loop;
    SerialLibrary& lib;

    std::shared_ptr<Timer> timer1;
    std::shared_ptr<Timer> timerPCComm;

    std::map<QString, QWidget*> controls;
    TrafficMonitor* txtMonitor = nullptr;

    // From the load to the unload: the port object, the transactions over
    // it and the device search (idle until Command1 is pressed).
    std::shared_ptr<cComm> oComm;
    std::unique_ptr<Transactions> tx;
    std::unique_ptr<SearchController> oAC;
    Connection oCommConn;
    Connection timer1Conn;

    bool loaded = false;
    bool unloaded = false;

    template <typename T>
    T* control(const char* name) const {
        auto it = controls.find(QString::fromUtf8(name));
        return it == controls.end() ? nullptr : qobject_cast<T*>(it->second);
    }
    QComboBox* list(const char* name) const { return control<QComboBox>(name); }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }
    QWidget* field(Field f) const {
        const std::string_view name = FieldName(f);
        auto it =
            controls.find(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        return it == controls.end() ? nullptr : it->second;
    }

    // DisplayFields
    std::string Text(Field f) const override;
    void SetText(Field f, const std::string& text) override;
    int ListIndex(Field f) const override;
    void SetListIndex(Field f, int index) override;

    // SearchHost (SetText and SetListIndex as above)
    void AddMonitorLine(const std::string& line) override;
    void SetPendingCmd(std::int32_t code) override {
        if (tx) tx->SetPendingCmd(code);
    }
    // A running search opens and closes ports through the same port object:
    // the panel's open and close buttons wait until it has ended, then show
    // the port's state again.
    void SetCommand1Enabled(bool on) override {
        button("Command1")->setEnabled(on);
        if (on) {
            SetButtonState();
        } else {
            button("cmdOpenPort")->setEnabled(false);
            button("cmdClosePort")->setEnabled(false);
        }
    }
    int ComboPortCount() const override { return list("ComboPort")->count(); }
    std::string ComboPortText(int i) const override {
        return FromQ(list("ComboPort")->itemText(i));
    }
    void SetComboPortIndex(int i) override { SelectIndex(list("ComboPort"), i); }
    int CombtCount() const override { return list("Combt")->count(); }
    std::string CombtText(int i) const override { return FromQ(list("Combt")->itemText(i)); }
    void SetCombtIndex(int i) override { SelectIndex(list("Combt"), i); }

    static void SelectIndex(QComboBox* c, int i) {
        c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1);
    }

    void ClearMonitor();

    void Build();
    void BindBaudListRule();
    void BindPortPanel();
    void BindCommands();
    void Form_Load();
    void Form_Unload();

    // Port panel.
    void FillPortList();
    void SetButtonState();
    void SetLineSettingsEnabled(bool on);
    void cmdOpenPort_Click();
    void cmdClosePort_Click();

    // The port object's events and the reply timer's tick.
    void oComm_OnComm();
    void Timer1_Timer();
};

void frmMain::Impl::Build() {
    win.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
    win.setWindowTitle(QStringLiteral("TK52 热电阻型 调试软件 ") + MakerWebAddress());
    win.setWindowIcon(QIcon(QStringLiteral(":/tk52/window/tk52-window.ico")));

    txtMonitor = new TrafficMonitor();
    controls = BuildMainLayout(&win, txtMonitor, ScreenLogicalDpi());

    timer1 = loop.CreateTimer();
    timer1->setInterval(kTimer1IntervalMs);
    timer1->setEnabled(false);
    timerPCComm = loop.CreateTimer();
    timerPCComm->setInterval(0);
    timerPCComm->setEnabled(true);

    timer1Conn = timer1->Tick().connect([this] { Timer1_Timer(); });

    BindBaudListRule();
    BindPortPanel();
    BindCommands();
}

void frmMain::Impl::BindCommands() {
    for (const char* name : kCommandButtons) {
        const std::string command = name;
        QObject::connect(button(name), &QPushButton::clicked, &win, [this, command] {
            if (tx) tx->RunCommand(command);
        });
    }
    QObject::connect(button("Command23"), &QPushButton::clicked, &win, [this] { ClearMonitor(); });
    QObject::connect(button("Command1"), &QPushButton::clicked, &win, [this] {
        if (oAC) oAC->Command1_Click();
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
        e->setText(ToQ(text));
    } else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
        c->setCurrentIndex(-1);
        c->setEditText(ToQ(text));
    }
}

int frmMain::Impl::ListIndex(Field f) const {
    auto* c = qobject_cast<QComboBox*>(field(f));
    return c ? c->currentIndex() : -1;
}

void frmMain::Impl::SetListIndex(Field f, int index) {
    if (auto* c = qobject_cast<QComboBox*>(field(f))) SelectIndex(c, index);
}

void frmMain::Impl::AddMonitorLine(const std::string& line) {
    txtMonitor->AddMonitorLine(line);
}

void frmMain::Impl::ClearMonitor() {
    txtMonitor->Clear();
}

void frmMain::Impl::BindPortPanel() {
    QObject::connect(button("cmdOpenPort"), &QPushButton::clicked, &win,
                     [this] { cmdOpenPort_Click(); });
    QObject::connect(button("cmdClosePort"), &QPushButton::clicked, &win,
                     [this] { cmdClosePort_Click(); });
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

void frmMain::Impl::Form_Load() {
    loaded = true;

    oComm = std::make_shared<cComm>(loop, lib);
    tx = std::make_unique<Transactions>(loop, *oComm, *timer1, *this,
                                        [this](const std::string& line) { AddMonitorLine(line); });
    tx->AllowMonitor = true;
    oAC = std::make_unique<SearchController>(*this, oComm, timer1, &loop);
    // The window listens first; a running search connects after it.
    oCommConn = oComm->OnComm.connect([this] { oComm_OnComm(); });

    list("StopBit")->setCurrentIndex(0);
    list("Parity")->setCurrentIndex(0);
    oComm->InitObject(*timerPCComm);
    SetButtonState();
    FillPortList();

    QComboBox* combt = list("Combt");
    combt->setCurrentIndex(ReadStoredIndex(kKeyBaudrate, combt->count(), 0));
}

// The openable ports, as "COM" and the number, each with the device it maps
// to as its tooltip; then the saved position.
void frmMain::Impl::FillPortList() {
    std::vector<std::int32_t> ports;
    const std::int32_t count = oComm->GetComPortList(ports);
    QComboBox* comboPort = list("ComboPort");
    if (count <= 0) {
        loop.MsgBox(kMsgNoPort, kTitleWarning, MsgIcon::Information);
        return;
    }
    const auto* qtLib = dynamic_cast<const QtSerialLibrary*>(&lib);
    comboPort->clear();
    for (std::int32_t i = 0; i < count && i < static_cast<std::int32_t>(ports.size()); ++i) {
        const std::int32_t port = ports[static_cast<std::size_t>(i)];
        comboPort->addItem(QStringLiteral("COM%1").arg(port));
        const std::string device = qtLib ? qtLib->DevicePath(port) : std::string();
        if (!device.empty())
            comboPort->setItemData(comboPort->count() - 1, ToQ(device), Qt::ToolTipRole);
    }
    comboPort->setCurrentIndex(ReadStoredIndex(kKeyComPort, comboPort->count(), 0));
}

void frmMain::Impl::Form_Unload() {
    if (!loaded || unloaded) return;
    unloaded = true;
    if (oComm) oComm->CloseComm();
    oCommConn.disconnect();
    oAC.reset();
    tx.reset();
    oComm.reset();
}

// ComboPort and cmdOpenPort while the port is closed, cmdClosePort while it is open.
void frmMain::Impl::SetButtonState() {
    const bool open = oComm && oComm->PortOpen();
    list("ComboPort")->setEnabled(!open);
    button("cmdOpenPort")->setEnabled(!open);
    button("cmdClosePort")->setEnabled(open);
}

void frmMain::Impl::SetLineSettingsEnabled(bool on) {
    button("Command1")->setEnabled(on);
    list("Combt")->setEnabled(on);
    list("StopBit")->setEnabled(on);
    list("Parity")->setEnabled(on);
}

void frmMain::Impl::cmdOpenPort_Click() {
    if (!oComm) return;
    QComboBox* comboPort = list("ComboPort");
    QComboBox* combt = list("Combt");
    const std::optional<int> port = PortNumberOf(comboPort->currentText());
    if (comboPort->currentIndex() < 0 || comboPort->currentText().isEmpty() || !port) return;
    // Without a rate there is nothing to open with.
    const std::optional<int> rate = RateOf(combt->currentText());
    if (combt->currentIndex() < 0 || !rate) return;

    oComm->OpenComm(*port, *rate, list("StopBit")->currentIndex(), list("Parity")->currentIndex());
    SetButtonState();
    SavePortSettings(comboPort->currentIndex(), combt->currentIndex());
    // The line settings lock while the port is open. A port that did not
    // open leaves them free, so the operator can pick another rate.
    SetLineSettingsEnabled(!oComm->PortOpen());
}

void frmMain::Impl::cmdClosePort_Click() {
    if (!oComm) return;
    oComm->CloseComm();
    SetButtonState();
    SetLineSettingsEnabled(true);
}

void frmMain::Impl::oComm_OnComm() {
    if (tx) tx->oComm_OnComm();
}

void frmMain::Impl::Timer1_Timer() {
    if (tx) tx->Timer1_Timer();
}

frmMain::frmMain(EventLoop& loop, SerialLibrary& lib, QWidget* parent)
    : QWidget(parent), d_(std::make_unique<Impl>(*this, loop, lib)) {
    setObjectName(QStringLiteral("frmMain"));
    d_->Build();
}

frmMain::~frmMain() {
    d_->Form_Unload();
}

void frmMain::Show() {
    const bool first = !d_->loaded;
    if (first) d_->Form_Load();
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

Timer& frmMain::Timer1() {
    return *d_->timer1;
}
Timer& frmMain::timerPCComm() {
    return *d_->timerPCComm;
}
bool frmMain::AllowMonitor() const {
    return d_->tx && d_->tx->AllowMonitor;
}
bool frmMain::Loaded() const {
    return d_->loaded && !d_->unloaded;
}

void frmMain::closeEvent(QCloseEvent* e) {
    d_->Form_Unload();
    QWidget::closeEvent(e);
}

}  // namespace tk52
