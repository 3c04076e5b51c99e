#include "CommissionDialogs.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "tk52/commission/CalibrationText.h"
#include "tk52/commission/Record.h"
#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/Translate.h"
#include "tk52/protocol/Numbers.h"
#include "tk52/protocol/Replies.h"
#include "tk52/protocol/Transactions.h"
#include "tk52/ui/Language.h"

namespace tk52 {
namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("CommissionDialog", text);
}

std::optional<int> Tenths(const QString& text) {
    const auto v = ParseNumber(text.trimmed().toStdString());
    if (!v || std::abs(*v) > 100000) return std::nullopt;
    return static_cast<int>(RoundHalfEven(*v * 10.0));
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(Tr(caption), parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(true);
    return b;
}

template <typename W>
W* Named(W* w, const char* name, const char* accessible) {
    w->setObjectName(QLatin1String(name));
    w->setAccessibleName(Tr(accessible));
    return w;
}

bool PortOpen(ConsoleCore& core) {
    return core.Port() && core.Port()->PortOpen();
}

// The module's settings could not be read: why, as a step.
commission::CalibrationStep ReadFailure(const commission::LinkAnswer& failure) {
    commission::CalibrationStep s;
    s.what = commission::CalibrationStep::What::ReadSettings;
    s.kind = failure.kind == commission::LinkAnswer::Kind::Refused
                 ? commission::CalibrationStep::Kind::Refused
             : failure.kind == commission::LinkAnswer::Kind::Failed
                 ? commission::CalibrationStep::Kind::PortFailed
                 : commission::CalibrationStep::Kind::NoAnswer;
    s.exception = failure.exception;
    s.error = failure.error;
    return s;
}

}  // namespace

commission::Words ConsoleWords() {
    commission::Words w;
    w.say = [](const char* source) { return MarkedText(source); };
    w.exception = [](std::uint8_t code) { return Said(Message::Of(MessageKind::Exception, code)); };
    return w;
}

CalibrationDialog::CalibrationDialog(EventLoop& loop, ConsoleCore& core,
                                     commission::ConsoleModule& module,
                                     SessionCalibrations& session, QWidget* parent)
    : QDialog(parent), loop_(loop), core_(core), module_(module), session_(session) {
    setObjectName(QStringLiteral("dlgCalibrate"));
    setWindowTitle(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "校准")));
    setModal(true);
    channel_ = Named(new QComboBox(this), "channel", QT_TRANSLATE_NOOP("CommissionDialog", "通道"));
    for (int ch = 0; ch < 4; ++ch) channel_->addItem(commission::ChannelName(ch));
    reference_ = Named(new QLineEdit(this), "reference",
                       QT_TRANSLATE_NOOP("CommissionDialog", "参考温度"));
    reference_->setPlaceholderText(QStringLiteral("25.0"));
    samples_ = Named(new QSpinBox(this), "samples", QT_TRANSLATE_NOOP("CommissionDialog", "读数次数"));
    samples_->setRange(commission::kMinSamples, commission::kMaxSamples);
    samples_->setValue(commission::kDefaultSamples);
    tolerance_ = Named(new QLineEdit(commission::Degrees(commission::kDefaultToleranceTenths), this),
                       "tolerance", QT_TRANSLATE_NOOP("CommissionDialog", "容差"));
    start_ = Button("start", QT_TRANSLATE_NOOP("CommissionDialog", "开始校准"), this);
    auto* close = Button("close", QT_TRANSLATE_NOOP("CommissionDialog", "关闭"), this);
    steps_ = Named(new QPlainTextEdit(this), "steps", QT_TRANSLATE_NOOP("CommissionDialog", "校准步骤"));
    steps_->setReadOnly(true);
    steps_->setMinimumSize(420, 220);
    result_ = Named(new QLabel(this), "result", QT_TRANSLATE_NOOP("CommissionDialog", "校准结果"));
    result_->setWordWrap(true);

    auto* form = new QFormLayout;
    form->addRow(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "通道")), channel_);
    form->addRow(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "参考温度 (℃)")), reference_);
    form->addRow(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "读数次数")), samples_);
    form->addRow(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "容差 (℃)")), tolerance_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start_);
    buttons->addWidget(close);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(steps_);
    all->addWidget(result_);
    all->addLayout(buttons);

    connect(start_, &QPushButton::clicked, this, [this] { start(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

CalibrationDialog::~CalibrationDialog() {
    module_.Cancel();
}

void CalibrationDialog::setRunning(bool on) {
    start_->setEnabled(!on);
    for (QWidget* w : std::initializer_list<QWidget*>{channel_, reference_, samples_, tolerance_})
        w->setEnabled(!on);
}

void CalibrationDialog::start() {
    const auto reference = Tenths(reference_->text());
    const auto tolerance = Tenths(tolerance_->text());
    commission::CalibrationPlan plan;
    plan.channel = channel_->currentIndex();
    plan.referenceTenths = reference.value_or(0);
    plan.samples = samples_->value();
    plan.toleranceTenths = tolerance.value_or(0);
    if (!reference || !tolerance || !commission::CheckPlan(plan).empty()) {
        result_->setText(Tr(QT_TRANSLATE_NOOP(
            "CommissionDialog", "请输入参考温度 (℃), 容差为 0.1 到 5")));
        return;
    }
    if (!PortOpen(core_)) {
        result_->setText(Said(Message::Of(MessageKind::PortNotOpen)));
        return;
    }
    // Its readings and continuous reading's would share the line.
    if (core_.Continuous().Running()) core_.StopReadingClick();
    steps_->clear();
    result_->clear();
    setRunning(true);
    // The module as found goes into its record: read it before the first
    // calibration of this module (the ID tells whether it is another one).
    steps_->appendPlainText(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "正在读取模块…")));
    module_.ReadSnapshot([this, plan](const std::optional<commission::ModuleSnapshot>& m,
                                      const commission::LinkAnswer& failure) {
        found(plan, m, failure);
    });
}

void CalibrationDialog::found(const commission::CalibrationPlan& plan,
                              const std::optional<commission::ModuleSnapshot>& m,
                              const commission::LinkAnswer& failure) {
    if (!m) {
        const commission::Words words = ConsoleWords();
        commission::CalibrationResult stopped;
        stopped.plan = plan;
        stopped.steps = {ReadFailure(failure)};
        steps_->appendPlainText(commission::CalibrationStepText(stopped.steps.back(), plan, words));
        result_->setText(commission::CalibrationSummary(stopped, words));
        result_->setProperty("passed", false);
        setRunning(false);
        return;
    }
    if (m->id != session_.moduleId || !session_.before) {
        session_.moduleId = m->id;
        session_.before = *m;
        session_.results.clear();
    }
    calibrate(plan);
}

void CalibrationDialog::calibrate(const commission::CalibrationPlan& plan) {
    calibration_ = std::make_unique<commission::Calibration>(loop_, module_, plan);
    const commission::Words words = ConsoleWords();
    calibration_->onStep = [this, plan, words](const commission::CalibrationStep& s) {
        steps_->appendPlainText(commission::CalibrationStepText(s, plan, words));
    };
    calibration_->onFinished = [this](const commission::CalibrationResult& r) { finished(r); };
    calibration_->Start();
}

void CalibrationDialog::finished(const commission::CalibrationResult& r) {
    result_->setText(commission::CalibrationSummary(r, ConsoleWords()));
    result_->setProperty("passed", r.Passed());
    setRunning(false);
    // Kept for the record of the module read before it.
    session_.results.push_back(r);
}

void CalibrationDialog::done(int r) {
    if (calibration_) calibration_->Cancel();
    module_.Cancel();
    setRunning(false);
    QDialog::done(r);
}

RecordDialog::RecordDialog(ConsoleCore& core, commission::ConsoleModule& module,
                           SessionCalibrations& session, QWidget* parent)
    : QDialog(parent), core_(core), module_(module), session_(session) {
    setObjectName(QStringLiteral("dlgRecord"));
    setWindowTitle(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "保存调试记录")));
    setModal(true);
    folder_ = Named(new QLineEdit(this), "folder", QT_TRANSLATE_NOOP("CommissionDialog", "记录文件夹"));
    folder_->setText(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                         .filePath(QStringLiteral("TK52")));
    auto* browse = Button("browse", QT_TRANSLATE_NOOP("CommissionDialog", "浏览…"), this);
    note_ = Named(new QLineEdit(this), "note", QT_TRANSLATE_NOOP("CommissionDialog", "备注"));
    save_ = Button("save", QT_TRANSLATE_NOOP("CommissionDialog", "保存"), this);
    auto* close = Button("close", QT_TRANSLATE_NOOP("CommissionDialog", "关闭"), this);
    result_ = Named(new QLabel(this), "result", QT_TRANSLATE_NOOP("CommissionDialog", "保存结果"));
    result_->setWordWrap(true);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    result_->setMinimumWidth(420);

    auto* where = new QHBoxLayout;
    where->addWidget(folder_);
    where->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "记录文件夹")), where);
    form->addRow(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "备注")), note_);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(close);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(result_);
    all->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, [this] {
        const QString d = QFileDialog::getExistingDirectory(this, Tr("记录文件夹"), folder_->text());
        if (!d.isEmpty()) folder_->setText(d);
    });
    connect(save_, &QPushButton::clicked, this, [this] { save(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void RecordDialog::save() {
    if (!PortOpen(core_)) {
        result_->setText(Said(Message::Of(MessageKind::PortNotOpen)));
        return;
    }
    if (core_.Continuous().Running()) core_.StopReadingClick();
    save_->setEnabled(false);
    result_->setText(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "正在读取模块…")));
    module_.ReadSnapshot([this](const std::optional<commission::ModuleSnapshot>& m,
                                const commission::LinkAnswer& failure) {
        save_->setEnabled(true);
        const commission::Words words = ConsoleWords();
        if (!m) {
            result_->setText(commission::CalibrationStepText(ReadFailure(failure), {}, words));
            return;
        }
        commission::CommissioningRecord record;
        record.time = QDateTime::currentDateTime();
        record.note = note_->text();
        record.after = *m;
        // This session's calibrations of this module, and the module as
        // found before the first of them; another module's are not its.
        if (session_.before && session_.moduleId == m->id) {
            record.before = session_.before;
            record.calibrations = session_.results;
        }
        for (const auto& c : record.calibrations)
            record.checks.push_back({Tr(QT_TRANSLATE_NOOP("CommissionDialog", "校准 %1"))
                                         .arg(commission::ChannelName(c.plan.channel)),
                                     c.Passed(), commission::CalibrationSummary(c, words)});
        const commission::SavedRecord saved = commission::SaveRecord(folder_->text(), record, words);
        if (!saved.error.isEmpty()) {
            result_->setText(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "无法保存调试记录: %1"))
                                 .arg(saved.error));
            return;
        }
        result_->setText(Tr(QT_TRANSLATE_NOOP("CommissionDialog", "已保存 (%1): %2"))
                             .arg(record.Passed() ? words.say(QT_TRANSLATE_NOOP("CoreText", "合格"))
                                                  : words.say(QT_TRANSLATE_NOOP("CoreText", "不合格")),
                                  QStringList{saved.json, saved.html, saved.pdf}.join(QStringLiteral("\n"))));
    });
}

}  // namespace tk52
