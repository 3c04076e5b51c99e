// A calibration's steps and result in words, in the language of the program
// that shows them: the texts are written in Chinese and marked for the
// catalogue; `Words::say` turns each into the language shown (and so a
// failure's reason, which is a marked text of the console or the system's
// own words).
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "tk52/commission/Calibration.h"

namespace tk52::commission {

struct Words {
    // A marked text (context "CoreText") in the language shown.
    std::function<QString(const char*)> say = [](const char* s) { return QString::fromUtf8(s); };
    // The module's exception `code` by its name.
    std::function<QString(std::uint8_t)> exception = [](std::uint8_t code) {
        return QString::number(code, 16).rightJustified(2, QLatin1Char('0'));
    };
};

// Degrees with one decimal ("25.3", "-0.4").
QString Degrees(int tenths);

QString CalibrationStepText(const CalibrationStep& step, const CalibrationPlan& plan,
                            const Words& words);
// One line: the channel, passed, failed or stopped, the offsets and means
// before and after, and for a failure its reason.
QString CalibrationSummary(const CalibrationResult& result, const Words& words);
// "CH1" to "CH4".
QString ChannelName(int channel);

}  // namespace tk52::commission
