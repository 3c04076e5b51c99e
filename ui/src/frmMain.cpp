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
#include "tk52/loop/QtSettings.h"
#include "tk52/protocol/Requests.h"
#include "tk52/ui/Twips.h"

namespace tk52 {

namespace {

constexpr int kTimer1IntervalMs = 300;

const char* const kMonitorInitialText =
    "本软件不支持43000波特率\n"
    "自动查找功能只能接一个设备\n"
    "8种热电偶类型可选择，\n"
    "正负温测量，温度精确到一位小数点\n";

}  // namespace

struct frmMain::Impl {
    Impl(frmMain& w, EventLoop& l, SerialLibrary& s) : win(w), loop(l), lib(s) {}

    frmMain& win;
    EventLoop& loop;
    SerialLibrary& lib;

    std::shared_ptr<Timer> timer1;
    std::shared_ptr<Timer> timerPCComm;

    std::map<QString, QWidget*> controls;
    QPlainTextEdit* txtMonitor = nullptr;

    bool allowMonitor = false;
    bool loaded = false;
    bool unloaded = false;

    template <typename T>
    T* control(const char* name) const {
        auto it = controls.find(QString::fromUtf8(name));
        return it == controls.end() ? nullptr : qobject_cast<T*>(it->second);
    }
    QComboBox* list(const char* name) const { return control<QComboBox>(name); }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }

    void Build();
    void BindBaudListRule();
    void Form_Load();
    void Form_Unload();
};

void frmMain::Impl::Build() {
    win.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                       Qt::MSWindowsFixedSizeDialogHint);
    win.setWindowTitle(QStringLiteral("TK52 热电阻型 调试软件 ") + MakerWebAddress());
    win.setWindowIcon(QIcon(QStringLiteral(":/tk52/tk52.ico")));

    txtMonitor = new QPlainTextEdit();
    txtMonitor->setPlainText(QString::fromUtf8(kMonitorInitialText));
    controls = BuildMainLayout(&win, txtMonitor, ScreenLogicalDpi());

    timer1 = loop.CreateTimer();
    timer1->setInterval(kTimer1IntervalMs);
    timer1->setEnabled(false);
    timerPCComm = loop.CreateTimer();
    timerPCComm->setInterval(0);
    timerPCComm->setEnabled(true);

    BindBaudListRule();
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
    allowMonitor = true;
}

void frmMain::Impl::Form_Unload() {
    if (!loaded || unloaded) return;
    unloaded = true;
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
    return d_->allowMonitor;
}
bool frmMain::Loaded() const {
    return d_->loaded && !d_->unloaded;
}

void frmMain::closeEvent(QCloseEvent* e) {
    d_->Form_Unload();
    QWidget::closeEvent(e);
}

}  // namespace tk52
