#include "tk52/app/frmSplash.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>

#include "tk52/app/ShellOpen.h"
#include "tk52/ui/Language.h"

namespace tk52 {

bool SplashActive = false;

namespace {

// The layout is given in twips; 15 twips are one pixel.
constexpr int Px(int twips) {
    return twips / 15;
}

constexpr int kShowMainTick = 15;
constexpr int kCloseTick = 20;
constexpr int kTickMs = 100;

const QColor kLinkHot(0, 0, 255);
const QColor kLinkCold(0, 0, 0);

QFont SongTi9() {
    QFont f;
    f.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                   QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW MBE")});
    f.setPointSize(9);
    f.setWeight(QFont::Normal);
    return f;
}

void SetTextColour(QLabel* label, const QColor& c) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
}

}  // namespace

frmSplash::frmSplash(EventLoop& loop, std::function<void()> showMain, const QString& webAddress,
                     QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint),
      showMain_(std::move(showMain)),
      Timer1(loop.CreateTimer()),
      picture_(Picture()) {
    // A tool window takes no task-bar entry; it still counts as one of the
    // program's windows, so the program lives on while only the splash is up.
    setAttribute(Qt::WA_QuitOnClose, true);
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(Px(12015), Px(10680));  // 801 x 712

    Timer1->setInterval(kTickMs);
    Timer1->setEnabled(false);
    tickConn_ = Timer1->Tick().connect([this] { Timer1_Timer(); });

    Frame1 = new QGroupBox(QCoreApplication::translate("Splash", "版权信息"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    Frame1->setGeometry(Px(0), Px(9630), Px(12030), Px(1005));
    Frame1->setMouseTracking(true);
    // Presses on the strip make the splash active, they never count as a
    // click on the picture.
    Frame1->setAttribute(Qt::WA_NoMousePropagation, true);
    Frame1->installEventFilter(this);

    Label1 = new QLabel(Frame1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(SongTi9());
    Label1->setGeometry(Px(135), Px(270), Px(7260), Px(285));
    // Moving onto Label1 changes nothing: its moves must not reach the strip.
    Label1->setAttribute(Qt::WA_NoMousePropagation, true);

    labURL = new QLabel(webAddress, Frame1);
    labURL->setObjectName(QStringLiteral("labURL"));
    labURL->setFont(SongTi9());
    labURL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    labURL->setTextFormat(Qt::PlainText);
    labURL->setMouseTracking(true);
    labURL->setAttribute(Qt::WA_NoMousePropagation, true);
    labURL->installEventFilter(this);
    SetTextColour(labURL, kLinkCold);
    // Sized to its text, right edge where the layout puts it.
    const QSize fit = labURL->sizeHint();
    const int right = Px(5190) + Px(2160);
    labURL->setGeometry(right - fit.width(), Px(540), fit.width(), fit.height());

    Form_Load();
}

frmSplash::~frmSplash() = default;

QImage frmSplash::Picture() {
    return QImage(CurrentLanguage() == Language::English ? QStringLiteral(":/tk52/splash-en.png")
                                                         : QStringLiteral(":/tk52/splash.png"));
}

void frmSplash::ShowCentred() {
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
}

void frmSplash::Form_Load() {
    Label1->setText(QCoreApplication::translate("Splash", kProductName) + QStringLiteral(" ") +
                    kVersionText);
}

void frmSplash::Form_Activate() {
    Timer1->setEnabled(SplashActive);
}

void frmSplash::Timer1_Timer() {
    ++ticks_;
    if (ticks_ == kShowMainTick) {
        SplashActive = false;
        if (showMain_) showMain_();
    } else if (ticks_ == kCloseTick) {
        Timer1->setEnabled(false);
        ticks_ = 0;
        close();
    }
}

void frmSplash::BringUpMainIfPending() {
    if (!SplashActive) return;
    SplashActive = false;
    if (showMain_) showMain_();
}

void frmSplash::Form_Click() {
    Timer1->setEnabled(false);
    BringUpMainIfPending();
    close();
}

void frmSplash::labURL_MouseMove() {
    SetTextColour(labURL, kLinkHot);
}

void frmSplash::Frame1_MouseMove() {
    SetTextColour(labURL, kLinkCold);
}

void frmSplash::labURL_Click() {
    ShellOpen(labURL->text(), QString(), SW_SHOWNOACTIVATE);
}

bool frmSplash::event(QEvent* e) {
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    return handled;
}

bool frmSplash::eventFilter(QObject* watched, QEvent* e) {
    if (watched == labURL) {
        switch (e->type()) {
            case QEvent::MouseMove:
                labURL_MouseMove();
                return true;
            case QEvent::MouseButtonPress:
                linkPressed_ = static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
                return true;
            case QEvent::MouseButtonRelease: {
                auto* me = static_cast<QMouseEvent*>(e);
                const bool click = linkPressed_ && me->button() == Qt::LeftButton &&
                                   labURL->rect().contains(me->position().toPoint());
                linkPressed_ = false;
                if (click) labURL_Click();
                return true;
            }
            default:
                break;
        }
    } else if (watched == Frame1 && e->type() == QEvent::MouseMove) {
        Frame1_MouseMove();
    }
    return QWidget::eventFilter(watched, e);
}

void frmSplash::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.fillRect(e->rect(), palette().window());
    p.drawImage(QPoint(0, 0), picture_);  // unscaled, top left
}

void frmSplash::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton;
    e->accept();
}

void frmSplash::mouseReleaseEvent(QMouseEvent* e) {
    const bool click =
        pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    e->accept();
    if (click) Form_Click();
}

void frmSplash::closeEvent(QCloseEvent* e) {
    // However the splash goes (its own timer, a click, the window manager),
    // it stops counting, and it never leaves the program without a window.
    Timer1->setEnabled(false);
    BringUpMainIfPending();
    e->accept();
}

}  // namespace tk52
