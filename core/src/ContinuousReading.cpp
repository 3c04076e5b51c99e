#include "tk52/core/ContinuousReading.h"

#include <algorithm>
#include <utility>

#include "tk52/protocol/Registers.h"

namespace tk52 {
namespace {

constexpr const auto& kChannelFields = kTemperatureFields;
constexpr const char* kReadAll = "Command12";

}  // namespace

ContinuousReading::ContinuousReading(EventLoop& loop, LiveReadings& live, Clock clock)
    : live_(live), clock_(std::move(clock)), timer_(loop.CreateTimer()) {
    tick_ = timer_->Tick().connect([this] { due(); });
}

void ContinuousReading::Attach(Transactions* tx, std::function<bool()> portOpen,
                               DisplayFields* shown) {
    if (tx != tx_) Stop();
    endedConn_.disconnect();
    tx_ = tx;
    portOpen_ = std::move(portOpen);
    shown_ = shown;
    inFlightAt_.reset();
    if (tx_) endedConn_ = tx_->Ended.connect([this](TransactionResult& r) { ended(r); });
}

void ContinuousReading::Start(int intervalMs) {
    intervalMs_ = intervalMs > 0 ? intervalMs : kReadingIntervalsMs[0];
    timer_->setInterval(intervalMs_);
    if (running_) return;
    running_ = true;
    runStart_ = true;
    timer_->start();
    Changed.raise();
    due();
}

void ContinuousReading::Stop() {
    timer_->stop();
    due_ = false;
    inFlightAt_.reset();
    if (!running_) return;
    running_ = false;
    Changed.raise();
}

bool ContinuousReading::FieldWritten(Field f, const std::string&) {
    const auto ch = std::find(kChannelFields.begin(), kChannelFields.end(), f);
    if (ch == kChannelFields.end()) return true;
    return !sending_;  // the read's own blanks are not shown
}

// An interval has passed (or reading has just started).
void ContinuousReading::due() {
    if (!running_) return;
    if (!tx_ || !portOpen_ || !portOpen_()) {
        Stop();  // the port has gone
        return;
    }
    due_ = true;
    send();
}

void ContinuousReading::send() {
    // A read of ours still under way is the one for this interval too; an
    // operator's transaction, or a command waiting for one, goes first.
    if (!due_ || inFlightAt_ || tx_->Busy() || tx_->HasWaiting()) return;
    due_ = false;
    inFlightAt_ = clock_();
    sending_ = true;
    tx_->RunCommand(kReadAll);
    sending_ = false;
    // The request did not go out (the port closed meanwhile): no transaction.
    if (!tx_->Busy() && inFlightAt_) inFlightAt_.reset();
}

void ContinuousReading::ended(const TransactionResult& r) {
    if (inFlightAt_ && r.pendingCmd == CMD_READ_TEMPS &&
        r.kind != TransactionResult::Kind::Abandoned) {
        Reading reading;
        reading.atMs = *inFlightAt_;
        reading.runStart = std::exchange(runStart_, false);
        if (r.kind == TransactionResult::Kind::Answered) {
            for (const FieldValue& v : r.values) {
                const auto ch = std::find(kChannelFields.begin(), kChannelFields.end(), v.field);
                if (ch == kChannelFields.end()) continue;
                reading.tenths[static_cast<std::size_t>(ch - kChannelFields.begin())] =
                    v.state == FieldValue::State::SensorOpen ? Reading::kOpen
                    : v.IsValue() && Reading::IsValue(static_cast<std::int16_t>(v.number))
                        ? static_cast<std::int16_t>(v.number)
                        : Reading::kMissing;
            }
        } else if (shown_) {
            // The fields showed the reading before; without an answer they
            // are blank, as after any read that got none.
            for (Field f : kChannelFields) shown_->SetText(f, " ");
        }
        inFlightAt_.reset();
        live_.Add(reading);
    } else if (r.kind == TransactionResult::Kind::Abandoned) {
        inFlightAt_.reset();
    }
    // The request did not go out: the port is gone (or stuck), and the next
    // interval would only fail again.
    if (r.kind == TransactionResult::Kind::SendFailed) Stop();
    if (running_) send();
}

}  // namespace tk52

namespace tk52 {

void ReadingFieldsTap::ShowValue(const FieldValue& v) {
    if (reading_.FieldWritten(v.field, {})) target_.ShowValue(v);
}

}  // namespace tk52
