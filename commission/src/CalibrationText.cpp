/*
 * Turns the steps and the result of a calibration into sentences for display. CalibrationStepText
 * picks a marked text by the step's kind, has Words::say put it into the language shown, and only
 * then fills in the numbers, so a translation can place them in its own order. CalibrationSummary
 * builds on it, using the text of the last step as the reason when a calibration did not pass.
 * Offsets, readings and spreads arrive in tenths of a degree, means in degrees.
 */
#include "tk52/commission/CalibrationText.h"

#include <cmath>

#include "tk52/loop/Translate.h"

namespace tk52::commission {
namespace {

using K = CalibrationStep::Kind;

// Two decimals, because a mean of readings in tenths can fall between two tenths: 25.2333 becomes
// "25.23".
QString Mean(double degrees) {
    return QString::number(degrees, 'f', 2);
}

// The macro only marks the literal for the catalogue and leaves it as it is; the lookup happens in
// say, on each call.
QString WhatText(CalibrationStep::What what, const Words& w) {
    switch (what) {
        case CalibrationStep::What::ReadOffset:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "读取偏移"));
        case CalibrationStep::What::ReadTemperature:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "读取温度"));
        case CalibrationStep::What::WriteOffset:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "写入偏移"));
        case CalibrationStep::What::ReadSettings:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "读取模块设置"));
    }
    return {};
}

}  // namespace

QString Degrees(int tenths) {
    // The divisor is a double; integer division would turn 253 into 25 and -4 into 0.
    return QString::number(tenths / 10.0, 'f', 1);
}

QString ChannelName(int channel) {
    // Channels count from 0 in the code and from 1 on screen.
    return QStringLiteral("CH%1").arg(channel + 1);
}

QString CalibrationStepText(const CalibrationStep& s, const CalibrationPlan& plan,
                            const Words& w) {
    const bool before = s.run == Run::Before;
    const QString reference = Degrees(plan.referenceTenths);
    const QString tolerance = Degrees(plan.toleranceTenths);
    // Distance of the mean from the reference in degrees, used by the two verdict texts alone. A
    // mean of 25.23 with a reference of 250 tenths gives 0.23.
    const double off = std::abs(s.mean * 10.0 - plan.referenceTenths) / 10.0;
    switch (s.kind) {
        case K::OffsetRead:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "当前偏移 %1")).arg(Degrees(s.offset));
        case K::Reading:
            // Chained arg calls fill the lowest placeholder left, so the order here must stay
            // index, count, reading. The index starts at 0 and is shown from 1.
            return (before ? w.say(QT_TRANSLATE_NOOP("CoreText", "校准前读数 %1/%2: %3"))
                           : w.say(QT_TRANSLATE_NOOP("CoreText", "校准后读数 %1/%2: %3")))
                .arg(s.index + 1)
                .arg(plan.samples)
                .arg(Degrees(s.tenths));
        case K::RunDone:
            return (before ? w.say(QT_TRANSLATE_NOOP("CoreText", "校准前平均值 %1, 极差 %2"))
                           : w.say(QT_TRANSLATE_NOOP("CoreText", "校准后平均值 %1, 极差 %2")))
                .arg(Mean(s.mean), Degrees(s.spread));
        case K::NewOffset:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "新偏移 %1 (参考值 %2, 平均值 %3)"))
                .arg(Degrees(s.offset), reference, Mean(s.mean));
        case K::Written:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "已写入偏移 %1")).arg(Degrees(s.offset));
        case K::ReadBack:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "读回偏移 %1")).arg(Degrees(s.offset));
        case K::Passed:
            return w.say(QT_TRANSLATE_NOOP("CoreText",
                                          "合格: 平均值 %1 与参考值 %2 相差 %3, 在容差 %4 以内"))
                .arg(Mean(s.mean), reference, Mean(off), tolerance);
        // The limit shown is the constant that runDone compares with, so text and test change
        // together.
        case K::Unstable:
            return w.say(QT_TRANSLATE_NOOP("CoreText",
                                          "读数不稳定: 极差 %1 超过 %2, 请待温度稳定后再校准"))
                .arg(Degrees(s.spread), Degrees(kMaxSpreadTenths));
        case K::SensorOpen:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "传感器开路, 无法校准"));
        case K::NoAnswer:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "%1: 模块无应答")).arg(WhatText(s.what, w));
        case K::PortFailed:
            // Both values go into a single arg call, which replaces in one pass: a percent sign
            // and digit inside the error text is not taken for a placeholder.
            return w.say(QT_TRANSLATE_NOOP("CoreText", "%1: 通信失败: %2"))
                .arg(WhatText(s.what, w), w.say(s.error.c_str()));
        case K::Refused:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "%1: 模块拒绝: %2"))
                .arg(WhatText(s.what, w), w.exception(s.exception));
        // The offset here is the one the calculation asked for, which was not sent to the module.
        case K::OutOfRange:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "所需偏移 %1 超出模块的范围 %2 到 %3"))
                .arg(Degrees(s.offset), Degrees(kOffsetMinTenths), Degrees(kOffsetMaxTenths));
        case K::ReadBackDiffers:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "读回偏移 %1, 与写入的 %2 不符"))
                .arg(Degrees(s.offset), Degrees(s.wanted));
        case K::OffTolerance:
            return w.say(QT_TRANSLATE_NOOP("CoreText",
                                          "不合格: 平均值 %1 与参考值 %2 相差 %3, 超出容差 %4"))
                .arg(Mean(s.mean), reference, Mean(off), tolerance);
    }
    return {};
}

QString CalibrationSummary(const CalibrationResult& r, const Words& w) {
    // A value the run never reached shows as "-"; a read-back that differs, for example, ends the
    // run before there is a second mean.
    auto offset = [](const std::optional<int>& t) { return t ? Degrees(*t) : QStringLiteral("-"); };
    auto mean = [](const std::optional<double>& m) { return m ? Mean(*m) : QStringLiteral("-"); };
    // Relies on Calibration recording the deciding step last, just before it finishes. A step
    // added after that one would be shown as the reason instead.
    const QString reason =
        r.steps.empty() ? QString() : CalibrationStepText(r.steps.back(), r.plan, w);
    switch (r.outcome) {
        case CalibrationResult::Outcome::Passed:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "%1 合格: 偏移 %2 → %3, 平均值 %4 → %5"))
                .arg(ChannelName(r.plan.channel), offset(r.offsetBefore), offset(r.offsetAfter),
                     mean(r.meanBefore), mean(r.meanAfter));
        case CalibrationResult::Outcome::Failed:
            // The reason is already a finished sentence, so it goes into the same one-pass arg
            // call as the numbers.
            return w.say(QT_TRANSLATE_NOOP("CoreText",
                                          "%1 不合格: 偏移 %2 → %3, 平均值 %4 → %5; %6"))
                .arg(ChannelName(r.plan.channel), offset(r.offsetBefore), offset(r.offsetAfter),
                     mean(r.meanBefore), mean(r.meanAfter), reason);
        case CalibrationResult::Outcome::Stopped:
            return w.say(QT_TRANSLATE_NOOP("CoreText", "%1 已停止, 未写入任何值: %2"))
                .arg(ChannelName(r.plan.channel), reason);
    }
    return {};
}

}  // namespace tk52::commission
