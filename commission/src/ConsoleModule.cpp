#include "tk52/commission/ConsoleModule.h"

#include "tk52/commission/ChannelCommands.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cmath>

#include "tk52/i18n/English.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Decode.h"
#include "tk52/protocol/Numbers.h"
#include "tk52/protocol/Transactions.h"

namespace tk52::commission {

namespace {
// What a step says when the console's port is closed.
constexpr const char* kPortNotOpen = QT_TRANSLATE_NOOP("CoreText", "串口未打开!");
// A request whose answer was lost or spoiled on the line is sent again this
// often before the module counts as not answering, as tk52ctl does: one
// spoiled reply among a calibration's twenty-odd requests should not stop it.
constexpr int kRetries = 2;
}  // namespace
namespace {

// The reads a record needs, each a button of the console.
constexpr std::array<Field, 8> kSnapshotFields = {Field::random_ID,  Field::fhGPRSaddr,
                                                  Field::bt,         Field::usart_stop,
                                                  Field::usart_PS,   Field::Array_type_CH1,
                                                  Field::just1,      Field::CH1};

std::string_view SnapshotButton(Field f) {
    // The offsets and the temperatures by the console's read of all four.
    const std::int32_t all = f == Field::just1 ? CMD_READ_OFFSETS : f == Field::CH1 ? CMD_READ_TEMPS : 0;
    for (const CommandRow& row : CommandTable()) {
        if (row.action != CommandAction::Read) continue;
        if (all != 0 ? row.pendingCmd == all : row.fills.size() == 1 && row.fills[0].field == f)
            return row.button;
    }
    return {};
}

// The sensor type as tk52ctl names it in a record, whatever the window's
// language: its English name in ASCII ("PT100 3W", "PT100+(+-300mV)").
QString SensorName(const QString& text) {
    if (text.isEmpty()) return text;
    QString en = i18n::EnglishText("MainWindow", text);
    en.replace(QStringLiteral("±"), QStringLiteral("+-"));
    return en;
}

}  // namespace

ConsoleModule::ConsoleModule(ConsoleCore& core) : core_(core) {
    ended_ = core_.TransactionEnded.connect([this](const TransactionResult& r) { ended(r); });
}

ConsoleModule::~ConsoleModule() = default;

void ConsoleModule::Cancel() {
    pending_.reset();
}

void ConsoleModule::ReadTemperature(int ch, Done done) {
    press(ReadTemperatureButton(ch), Decode::Temperature, TemperatureField(ch), std::move(done));
}

void ConsoleModule::ReadOffset(int ch, Done done) {
    press(ReadOffsetButton(ch), Decode::Number, OffsetField(ch), std::move(done));
}

void ConsoleModule::WriteOffset(int ch, int tenths, Done done) {
    press(WriteOffsetButton(ch), Decode::Echo, OffsetField(ch), std::move(done), tenths);
}

void ConsoleModule::press(std::string_view button, Decode decode, Field field, Done done,
                          int written) {
    send(Pending{button, decode, field, written, 0, std::move(done)});
}

void ConsoleModule::send(Pending p) {
    // A write sends what its field holds.
    if (p.decode == Decode::Echo) core_.Host().SetText(p.field, TenthsText(p.written));
    const std::string_view button = p.button;
    pending_ = std::move(p);
    core_.RunCommand(button);
    // A click the console refuses (the port closed, a search running) sends
    // nothing and ends no transaction.
    if (pending_ && !core_.TransactionBusy() && !(core_.Tx() && core_.Tx()->HasWaiting())) {
        Done d = std::move(pending_->done);
        pending_.reset();
        LinkAnswer a;
        a.kind = LinkAnswer::Kind::Failed;
        a.error = kPortNotOpen;
        d(a);
    }
}

void ConsoleModule::ended(const TransactionResult& r) {
    if (!pending_) return;
    Pending p = std::move(*pending_);
    pending_.reset();
    LinkAnswer a;
    switch (r.kind) {
        case TransactionResult::Kind::Answered: {
            if (p.decode == Decode::Any)
                for (const FieldValue& v : r.values) snapshot_[v.field] = v;
            if (p.decode == Decode::Echo || p.decode == Decode::Any) {
                a.kind = LinkAnswer::Kind::Value;
                a.tenths = p.written;
                break;
            }
            const auto v = std::find_if(r.values.begin(), r.values.end(),
                                        [&](const FieldValue& fv) { return fv.field == p.field; });
            if (v == r.values.end()) {
                a.kind = LinkAnswer::Kind::NoAnswer;
            } else if (v->state == FieldValue::State::SensorOpen) {
                a.kind = LinkAnswer::Kind::Open;
            } else {
                a.kind = v->IsValue() ? LinkAnswer::Kind::Value : LinkAnswer::Kind::NoAnswer;
                a.tenths = v->number;
            }
            break;
        }
        case TransactionResult::Kind::Exception:
            a.kind = LinkAnswer::Kind::Refused;
            a.exception = r.exceptionCode;
            break;
        case TransactionResult::Kind::Mismatch:
        case TransactionResult::Kind::BadCrc:
        case TransactionResult::Kind::NoReply:
            if (p.attempts < kRetries) {
                ++p.attempts;
                send(std::move(p));
                return;
            }
            a.kind = LinkAnswer::Kind::NoAnswer;
            break;
        case TransactionResult::Kind::SendFailed:
        case TransactionResult::Kind::Abandoned:
            a.kind = LinkAnswer::Kind::Failed;
            a.error = kPortNotOpen;
            break;
    }
    if (p.done) p.done(a);
}

void ConsoleModule::ReadSnapshot(SnapshotDone done) {
    snapshot_.clear();
    snapshotStep(0, std::move(done));
}

void ConsoleModule::snapshotStep(std::size_t i, SnapshotDone done) {
    if (i == kSnapshotFields.size()) {
        // What the answers carried, never the window's texts read back.
        const auto number = [this](Field f) -> std::optional<int> {
            const auto it = snapshot_.find(f);
            if (it == snapshot_.end() || !it->second.IsValue()) return std::nullopt;
            return it->second.number;
        };
        const auto listText = [&](Field f) {
            const auto n = number(f);
            return n ? QString::fromStdString(ListItemText(f, *n)) : QString();
        };
        ModuleSnapshot m;
        m.id = number(Field::random_ID).value_or(0);
        m.station = number(Field::fhGPRSaddr).value_or(0);
        m.baud = listText(Field::bt).toInt();
        m.stop = listText(Field::usart_stop);
        // As tk52ctl's record has them: the parity in small letters.
        m.parity = listText(Field::usart_PS).toLower();
        m.sensor = SensorName(listText(Field::Array_type_CH1));
        for (std::size_t ch = 0; ch < 4; ++ch) {
            const int c = static_cast<int>(ch);
            m.offsets[ch] = number(OffsetField(c)).value_or(0);
            const auto t = snapshot_.find(TemperatureField(c));
            m.readings[ch].open =
                t != snapshot_.end() && t->second.state == FieldValue::State::SensorOpen;
            m.readings[ch].tenths = number(TemperatureField(c)).value_or(0);
        }
        done(m, {});
        return;
    }
    const Field field = kSnapshotFields[i];
    press(SnapshotButton(field), Decode::Any, field,
          [this, i, done = std::move(done)](const LinkAnswer& a) mutable {
              if (a.kind != LinkAnswer::Kind::Value) {
                  done(std::nullopt, a);
                  return;
              }
              snapshotStep(i + 1, std::move(done));
          });
}

}  // namespace tk52::commission
