#include "tk52/live/LiveReadings.h"

namespace tk52 {

LiveReadings::LiveReadings(std::size_t capacity) : history_(capacity) {}

void LiveReadings::Add(const Reading& r) {
    history_.Add(r);
    if (log_.IsOpen()) {
        std::string error = log_.Append(history_.Latest());
        if (!error.empty()) LogFailed.raise(error);
    }
    Added.raise();
}

std::string LiveReadings::StartLog(const std::string& path) {
    return log_.Open(path);
}

void LiveReadings::StopLog() {
    log_.Close();
}

}  // namespace tk52
