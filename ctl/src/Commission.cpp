// tk52ctl's commissioning: calibrate, commission, and watch over several
// stations of one line.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTranslator>
#include <algorithm>
#include <cmath>

#include "Arguments.h"
#include "English.h"
#include "tk52/commission/CalibrationText.h"
#include "tk52/protocol/Stations.h"
#include "tk52/commission/ChannelCommands.h"
#include "tk52/commission/Record.h"
#include "tk52/core/ContinuousReading.h"
#include "tk52/ctl/Runner.h"
#include "tk52/i18n/English.h"
#include "tk52/live/CsvLog.h"
#include "tk52/protocol/Decode.h"
#include "tk52/protocol/Numbers.h"
#include "tk52/protocol/Registers.h"

namespace tk52::ctl {
namespace {

using commission::CalibrationPlan;
using commission::CalibrationResult;
using commission::CalibrationStep;
using commission::LinkAnswer;

// The module as calibration works it, over the bus: the console's own
// commands for the channel, one request each, the answer's typed value
// handed back at once.
class BusLink : public commission::ModuleLink {
  public:
    BusLink(Bus& bus, int station) : console_(bus, station) {}

    // `done` is called before this method returns, here and in the other two, so a calibration can
    // move on to its next step inside the call. The 0 stands where a write passes its value.
    void ReadTemperature(int ch, Done done) override {
        DisplayRecord inputs;
        done(answer(console_.Press(commission::ReadTemperatureButton(ch), inputs), 0));
    }
    void ReadOffset(int ch, Done done) override {
        DisplayRecord inputs;
        done(answer(console_.Press(commission::ReadOffsetButton(ch), inputs), 0));
    }
    void WriteOffset(int ch, int tenths, Done done) override {
        DisplayRecord inputs;
        // The new offset travels as display text in the channel's input field, from which the
        // write button's command takes it.
        inputs.SetText(commission::OffsetField(ch), TenthsText(tenths));
        done(answer(console_.Press(commission::WriteOffsetButton(ch), inputs), tenths));
    }

  private:
    // A write's answer is its echo: the value written.
    static LinkAnswer answer(const Pressed& p, int written) {
        LinkAnswer l;
        // A refusal comes from the console itself, so it is looked at before the answer and ends
        // as a failure, unlike the module's own exception, which becomes Refused.
        if (p.refusal) {
            l.kind = LinkAnswer::Kind::Failed;
            l.error = English(*p.refusal).toStdString();
            return l;
        }
        switch (p.answer.kind) {
            case Answer::Kind::Reply:
                l.kind = LinkAnswer::Kind::Value;
                // For a write whose reply decodes to no value, the value sent stands: writing 12
                // tenths reports 12. A decoded value replaces it below.
                l.tenths = written;
                if (!p.values.empty()) {
                    const FieldValue& v = p.values.front();
                    // An open sensor gets its own kind, so the number copied with it must not be
                    // taken for a temperature.
                    l.kind = v.state == FieldValue::State::SensorOpen ? LinkAnswer::Kind::Open
                                                                       : LinkAnswer::Kind::Value;
                    l.tenths = v.number;
                }
                break;
            case Answer::Kind::Exception:
                l.kind = LinkAnswer::Kind::Refused;
                l.exception = p.answer.exception;
                break;
            // Calibration does not tell these apart: silence, a wrong or garbled answer and a mere
            // "sent" all mean that no usable value came back.
            case Answer::Kind::NoAnswer:
            case Answer::Kind::Mismatch:
            case Answer::Kind::Garbled:
            case Answer::Kind::Sent:
                l.kind = LinkAnswer::Kind::NoAnswer;
                break;
            case Answer::Kind::PortError:
                l.kind = LinkAnswer::Kind::Failed;
                l.error = p.answer.error;
                break;
        }
        return l;
    }

    Console console_;
};

// The texts of calibration and the record in tk52ctl's English.
commission::Words EnglishWords() {
    commission::Words w;
    w.say = [](const char* source) {
        const QTranslator* t = i18n::EnglishCatalogue();
        // The source text is the fallback both when there is no catalogue and when the catalogue
        // has no translation for it.
        const QString en = t ? t->translate("CoreText", source) : QString();
        return en.isEmpty() ? QString::fromUtf8(source) : en;
    };
    w.exception = [](std::uint8_t code) { return QString::fromStdString(ExceptionName(code)); };
    return w;
}

// "CH2" or "ch2": the channel, 0 to 3.
std::optional<int> ChannelOf(const QString& text) {
    if (!text.startsWith(QLatin1String("CH"), Qt::CaseInsensitive)) return std::nullopt;
    // The number must be 1 to 4 and is turned into an index: "CH4" gives 3, while "CH5" gives
    // nothing.
    const auto n = WholeNumber(text.mid(2), 1, 4);
    if (!n) return std::nullopt;
    return *n - 1;
}

// Degrees as the console takes them, in tenths.
std::optional<int> TenthsOfDegrees(const QString& text) {
    const auto v = ParseNumber(text.trimmed().toStdString());
    // The bound keeps the tenths, at most 1,000,000 either way, well inside an int before the cast
    // below.
    if (!v || std::abs(*v) > 100000) return std::nullopt;
    // "25.0" gives 250. Exact halves go to the even tenth: 0.25 is 2.5 tenths and gives 2, 0.75 is
    // 7.5 tenths and gives 8.
    return static_cast<int>(RoundHalfEven(*v * 10.0));
}

// What `read all --json` printed, as a snapshot of the module.
commission::ModuleSnapshot SnapshotOf(const QString& json) {
    // Text that is not a JSON object yields an empty object and so a snapshot of zeros and empty
    // strings, without an error. Callers therefore check the read's exit status first.
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    const QJsonObject errors = o.value(QStringLiteral("error")).toObject();
    commission::ModuleSnapshot m;
    m.id = o.value(QStringLiteral("id")).toInt();
    m.station = o.value(QStringLiteral("address")).toInt();
    m.baud = o.value(QStringLiteral("baud")).toInt();
    m.parity = o.value(QStringLiteral("parity")).toString();
    // Kept as text with one decimal, so a stop value of 1 becomes "1.0".
    m.stop = QString::number(o.value(QStringLiteral("stop")).toDouble(), 'f', 1);
    m.sensor = o.value(QStringLiteral("sensor")).toString();
    for (int ch = 0; ch < 4; ++ch) {
        const auto i = static_cast<std::size_t>(ch);
        // Degrees become tenths, -1.2 giving -12. Rounding keeps a product that falls a hair short
        // of a whole number from losing a tenth, as a plain cast would.
        m.offsets[i] = static_cast<int>(
            std::lround(o.value(QStringLiteral("offset%1").arg(ch + 1)).toDouble() * 10.0));
        const QString temp = QStringLiteral("temp%1").arg(ch + 1);
        // A channel is open when its name stands among the errors. With no temperature in the
        // object the tenths below are 0, so `open` has to be looked at before `tenths`.
        m.readings[i].open = errors.contains(temp);
        m.readings[i].tenths = static_cast<int>(std::lround(o.value(temp).toDouble() * 10.0));
    }
    return m;
}

}  // namespace

// Takes the options of calibrate and commission out of `args` and fills the members that
// doCalibrate and doCommission work from, so it must succeed before either runs. Samples,
// tolerance and wait are taken first because every plan starts as a copy of them. `missing`
// matters to the caller too: the commission path can return kExitOk with it set.
int Runner::prepareCalibration(QStringList& args, bool& missing) {
    const QString& cmd = o_.command;
    CalibrationPlan defaults;
    if (const auto v = TakeOption(args, QStringLiteral("--samples"), false, missing)) {
        const auto n = WholeNumber(*v, commission::kMinSamples, commission::kMaxSamples);
        if (!n)
            return usage(QStringLiteral("%1 --samples %2: readings, %3 to %4")
                             .arg(cmd, *v)
                             .arg(commission::kMinSamples)
                             .arg(commission::kMaxSamples));
        defaults.samples = *n;
    }
    if (const auto v = TakeOption(args, QStringLiteral("--tolerance"), false, missing)) {
        const auto t = TenthsOfDegrees(*v);
        // The limits are compared in tenths, after rounding: "0.1" gives 1 and is the smallest
        // accepted, while "0.04" rounds to 0 and is refused.
        if (!t || *t < 1 || *t > commission::kMaxToleranceTenths)
            return usage(QStringLiteral("%1 --tolerance %2: degrees, 0.1 to %3")
                             .arg(cmd, *v)
                             .arg(commission::kMaxToleranceTenths / 10));
        defaults.toleranceTenths = *t;
    }
    if (const auto v = TakeOption(args, QStringLiteral("--wait"), false, missing)) {
        const auto ms = WholeNumber(*v, 0, commission::kMaxSampleWaitMs);
        if (!ms)
            return usage(QStringLiteral("%1 --wait %2: milliseconds between readings, 0 to %3")
                             .arg(cmd, *v)
                             .arg(commission::kMaxSampleWaitMs));
        defaults.waitMs = *ms;
    }
    // Builds one checked plan from a channel and a reference. It prints the usage message itself
    // and drops the status usage() returns, so callers only have to return kExitUsage on nullopt.
    // `defaults` is captured by reference and must be complete before the first call.
    auto planOf = [&](const QString& channel, const QString& reference,
                      const QString& given) -> std::optional<CalibrationPlan> {
        CalibrationPlan p = defaults;
        const auto ch = ChannelOf(channel);
        const auto ref = TenthsOfDegrees(reference);
        if (!ch || !ref) {
            usage(QStringLiteral("%1 %2: give the channel (CH1 to CH4) and the reference in "
                                 "degrees")
                      .arg(cmd, given));
            return std::nullopt;
        }
        p.channel = *ch;
        p.referenceTenths = *ref;
        // Checked once channel and reference are filled in, so the check sees the plan as it will
        // run.
        if (const std::string why = commission::CheckPlan(p); !why.empty()) {
            usage(QStringLiteral("%1 %2: %3").arg(cmd, given, QString::fromStdString(why)));
            return std::nullopt;
        }
        return p;
    };
    if (cmd == QLatin1String("calibrate")) {
        const auto reference = TakeOption(args, QStringLiteral("--reference"), false, missing);
        // Tested before the absence of --reference, so that an option without its value gets this
        // message and not the general one.
        if (missing) return usage(QStringLiteral("calibrate: an option lacks its value"));
        if (!reference || args.isEmpty())
            return usage(QStringLiteral("calibrate: give the channel and the reference: calibrate "
                                        "CH2 --reference 25.0"));
        // The options have been taken out of `args` by now, so the first argument left is the
        // channel.
        const QString channel = args.takeFirst();
        const auto plan = planOf(channel, *reference, channel + " --reference " + *reference);
        if (!plan) return kExitUsage;
        calibrations_ = {*plan};
        return kExitOk;
    }
    // commission
    for (;;) {
        // Each turn takes one --calibrate out of `args`, so the option may be repeated; the loop
        // ends when TakeOption returns nothing.
        const auto c = TakeOption(args, QStringLiteral("--calibrate"), false, missing);
        if (!c) break;
        // "CH2=25.0" splits into two parts and gives channel index 1 and 250 tenths. With any
        // other number of parts, empty strings go to planOf, whose channel check fails and prints
        // the same usage message.
        const QStringList parts = c->split(QLatin1Char('='));
        const auto plan = parts.size() == 2 ? planOf(parts[0], parts[1], "--calibrate " + *c)
                                            : planOf(QString(), QString(), "--calibrate " + *c);
        if (!plan) return kExitUsage;
        // Compared by channel index, so "CH2=25" and "ch2=30" count as the same channel.
        const bool twice = std::any_of(calibrations_.begin(), calibrations_.end(),
                                       [&](const CalibrationPlan& p) { return p.channel == plan->channel; });
        if (twice) return usage(QStringLiteral("commission --calibrate %1: that channel twice").arg(*c));
        calibrations_.push_back(*plan);
    }
    // Taken before the profile, because the checks on the file depend on whether its line settings
    // are to be applied.
    withComm_ = TakeOption(args, QStringLiteral("--with-comm"), true, missing).has_value();
    if (const auto p = TakeOption(args, QStringLiteral("--profile"), false, missing)) {
        profilePath_ = *p;
        QFile f(profilePath_);
        if (!f.open(QIODevice::ReadOnly))
            return usage(QStringLiteral("commission --profile: cannot read %1: %2")
                             .arg(profilePath_, f.errorString()));
        // A file that is no profile is refused before anything is sent.
        QString error;
        // The parsed profile serves only the checks here and the station below; what doCommission
        // later hands on is the path, so the file is read again then.
        const std::optional<Profile> profile = ProfileFromJson(f.readAll(), error);
        if (!profile)
            return usage(QStringLiteral("commission --profile %1: %2").arg(profilePath_, error));
        if (withComm_ && !profile->comm)
            return usage(QStringLiteral("commission --profile %1 --with-comm: the file has no line "
                                        "settings (saved without --with-comm)")
                             .arg(profilePath_));
        // Kept so that doCommission can go on talking to the module after the profile has given it
        // a new address.
        if (withComm_) profileStation_ = profile->comm->address;
    } else if (withComm_) {
        return usage(QStringLiteral("commission --with-comm: give the profile whose line settings "
                                    "to apply: --profile FILE --with-comm"));
    }
    if (const auto n = TakeOption(args, QStringLiteral("--note"), false, missing)) note_ = *n;
    const auto dir = TakeOption(args, QStringLiteral("--record"), false, missing);
    // A --record without its value is not reported here: `missing` is set then, and the message is
    // left to the caller.
    if (!missing && (!dir || dir->isEmpty()))
        return usage(QStringLiteral("commission: give the folder of the records: --record DIR"));
    if (dir && !missing) {
        recordDir_ = *dir;
        // A folder the record cannot go into is found out before the module
        // is touched, not after its offsets were trimmed.
        if (!QDir().mkpath(recordDir_) || !QFileInfo(recordDir_).isWritable()) {
            // mkpath also succeeds for a folder that already exists, so the same folder can take
            // many records.
            err_ << "tk52ctl: commission --record " << recordDir_
                 << ": cannot make or write into that folder; nothing was sent\n";
            err_.flush();
            return kExitCantCreate;
        }
    }
    return kExitOk;
}

// Runs another command of the tool on the same bus through a fresh Runner, its standard output
// collected in `out`. The options are copied from `o_` at each call, so a station changed there
// holds for later calls. With `said`, the error text is both handed back and printed; without it,
// it goes straight to `err_`. Execute runs only if Prepare accepted the arguments.
int Runner::sub(Bus& bus, const QString& command, const QStringList& args, bool json,
                QString& out, QString* said) {
    Options o = o_;
    o.command = command;
    o.args = args;
    o.json = json;
    QTextStream stream(&out);
    QString errText;
    QTextStream errStream(&errText);
    Runner r(o, stream, said ? errStream : err_, pacing_);
    int status = r.Prepare();
    if (status == kExitOk) status = r.Execute(bus);
    stream.flush();
    if (said) {
        errStream.flush();
        *said = errText;
        err_ << errText;
        err_.flush();
    }
    return status;
}

// Runs one plan to its end and turns the outcome into an exit status. `result` is filled when the
// calibration finishes and also when it is interrupted, so the caller can report what was reached;
// without an event loop it stays as passed in.
int Runner::calibrate(Bus& bus, const CalibrationPlan& plan, CalibrationResult& result) {
    const commission::Words words = EnglishWords();
    const QString what = QStringLiteral("calibrate ") + commission::ChannelName(plan.channel);
    if (!pacing_.loop || !pacing_.runUntil) {
        err_ << "tk52ctl: " << what << ": no event loop to wait on\n";
        err_.flush();
        return kExitPortError;
    }
    BusLink link(bus, o_.line.station);
    commission::Calibration cal(*pacing_.loop, link, plan);
    bool done = false;
    // Both callbacks must be set before Start: the link answers within the call, so steps may
    // already be reported while Start runs.
    cal.onStep = [&](const CalibrationStep& s) {
        err_ << "tk52ctl: " << what << ": " << commission::CalibrationStepText(s, plan, words)
             << "\n";
        err_.flush();
    };
    cal.onFinished = [&](const CalibrationResult& r) {
        result = r;
        done = true;
    };
    cal.Start();
    // `done` is tested first since the calibration may have finished inside Start. A false from
    // runUntil counts as an interruption: the calibration is cancelled, and what it has so far
    // becomes the result.
    if (!done && !pacing_.runUntil([&] { return done; })) {
        cal.Cancel();
        result = cal.Result();
        err_ << "tk52ctl: " << what << ": interrupted"
             << (result.written ? "" : "; nothing was written") << "\n";
        err_.flush();
        return kExitMismatch;
    }
    if (result.Passed()) return kExitOk;
    // The last step tells why a calibration did not pass; with no step at all it counts as no
    // answer. Kinds not named here, where the module did answer but the outcome was not good
    // enough, share the mismatch status.
    switch (result.steps.empty() ? CalibrationStep::Kind::NoAnswer : result.steps.back().kind) {
        case CalibrationStep::Kind::Refused:
            return kExitRefused;
        case CalibrationStep::Kind::NoAnswer:
            return kExitNoAnswer;
        case CalibrationStep::Kind::PortFailed:
            return kExitPortError;
        default:
            return kExitMismatch;
    }
}

// Runs the single plan that prepareCalibration stored; front() requires that it did. The summary
// is printed for a failed calibration too, and the exit status tells the difference.
int Runner::doCalibrate(Bus& bus) {
    CalibrationResult result;
    const int status = calibrate(bus, calibrations_.front(), result);
    const commission::Words words = EnglishWords();
    if (o_.json) {
        QJsonObject o;
        // Channels are counted from 0 inside and from 1 for the user: index 1 is printed as 2.
        o[QStringLiteral("channel")] = result.plan.channel + 1;
        o[QStringLiteral("passed")] = result.Passed();
        o[QStringLiteral("written")] = result.written;
        // Offsets are held in tenths, so -12 is printed as -1.2, while the means below are passed
        // on undivided. A value that was never obtained becomes JSON null, not 0.
        auto offset = [](const std::optional<int>& t) {
            return t ? QJsonValue(*t / 10.0) : QJsonValue();
        };
        auto mean = [](const std::optional<double>& m) { return m ? QJsonValue(*m) : QJsonValue(); };
        o[QStringLiteral("offsetBefore")] = offset(result.offsetBefore);
        o[QStringLiteral("offsetAfter")] = offset(result.offsetAfter);
        o[QStringLiteral("meanBefore")] = mean(result.meanBefore);
        o[QStringLiteral("meanAfter")] = mean(result.meanAfter);
        o[QStringLiteral("summary")] = commission::CalibrationSummary(result, words);
        out_ << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
    } else {
        out_ << commission::CalibrationSummary(result, words) << "\n";
    }
    out_.flush();
    return status;
}

// Commissions one module: reads it, applies the profile, runs the calibrations, reads it again and
// saves a record holding both readings. Failed checks do not stop this but make the record a
// failed one. A return before SaveRecord leaves no record, even though the module may already have
// been changed by then.
int Runner::doCommission(Bus& bus) {
    const commission::Words words = EnglishWords();
    commission::CommissioningRecord record;
    record.note = note_;
    QString json;
    // This has to come before any write, as the later steps change what it reads. The test relies
    // on kExitOk being zero; the second read further down does the same.
    if (const int s = sub(bus, QStringLiteral("read"), {}, true, json)) return s;
    record.before = SnapshotOf(json);

    if (!profilePath_.isEmpty()) {
        commission::ProfileApplied applied;
        applied.file = profilePath_;
        const QStringList comm =
            withComm_ ? QStringList{QStringLiteral("--with-comm")} : QStringList{};
        QString diff;
        // The differences are taken before the profile is applied, because afterwards the module's
        // old values can no longer be read. A mismatch is the expected status here: it says that
        // there is something to change.
        const int d = sub(bus, QStringLiteral("profile"),
                          QStringList{QStringLiteral("diff"), profilePath_} + comm, true, diff);
        if (d != kExitOk && d != kExitMismatch) return d;
        for (const QJsonValue v : QJsonDocument::fromJson(diff.toUtf8())
                                      .object()
                                      .value(QStringLiteral("differences"))
                                      .toArray()) {
            const QJsonObject one = v.toObject();
            applied.changes.push_back({one.value(QStringLiteral("name")).toString(),
                                       one.value(QStringLiteral("module")).toString(),
                                       one.value(QStringLiteral("file")).toString()});
        }
        // The JSON output of the apply is not used; its error text is, as the source of the
        // problem noted in the record.
        QString ignored, said;
        const int a = sub(bus, QStringLiteral("profile"),
                          QStringList{QStringLiteral("apply"), profilePath_, QStringLiteral("--verify")} +
                              comm,
                          true, ignored, &said);
        // A write the module refused fails the profile's check, with the
        // module's exception; the record is still written.
        if (a != kExitOk && a != kExitMismatch && a != kExitRefused) return a;
        // Only a complete success counts as verified; a mismatch and a refusal go on as a failed
        // check.
        applied.verified = a == kExitOk;
        if (a == kExitRefused) {
            // The last non-empty line of the error text becomes the reason, without the tool's
            // prefix: "tk52ctl: write refused" is recorded as "write refused".
            QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            applied.problem = lines.isEmpty() ? QStringLiteral("the module refused a write")
                                              : lines.last().remove(QRegularExpression(
                                                    QStringLiteral("^tk52ctl: ")));
        } else if (!applied.verified) {
            applied.problem = QStringLiteral("the module differs from the profile after applying it");
        }
        // The module answers a new address at once (the profile writes it
        // last); a new rate, parity or stop bits only after its next restart.
        auto changed = [&](const char* name) {
            // Looks the setting up among the differences found before the apply, so a setting that
            // already agreed with the file does not count as changed.
            return std::any_of(applied.changes.begin(), applied.changes.end(),
                               [&](const commission::ProfileChange& c) { return c.name == QLatin1String(name); });
        };
        // From here on the calibrations and the final read use the new address, as both take the
        // station from `o_`. After a refusal the old one stays, since the address is written last
        // and may not have been reached.
        if (profileStation_ && changed("address") && a != kExitRefused)
            o_.line.station = *profileStation_;
        // `o_.line` keeps its old rate, parity and stop bits on purpose: the module goes on using
        // them until it restarts, and the rest of this run has to reach it.
        if (a != kExitRefused && (changed("baud") || changed("stop") || changed("parity"))) {
            err_ << "tk52ctl: commission: the module takes its new rate, parity and stop bits "
                    "at its next restart (tk52ctl restart); the record holds them\n";
            err_.flush();
        }
        // For a path, dirName gives the last component, so "profiles/oven.json" is listed as
        // "profile oven.json".
        record.checks.push_back({QStringLiteral("profile %1").arg(QDir(profilePath_).dirName()),
                                 applied.verified, applied.problem});
        record.profile = applied;
    }

    for (const CalibrationPlan& plan : calibrations_) {
        CalibrationResult result;
        const int s = calibrate(bus, plan, result);
        // Stored before the status is looked at, so a calibration that failed or was refused also
        // appears in the record.
        record.calibrations.push_back(result);
        record.checks.push_back({QStringLiteral("calibration ") + commission::ChannelName(plan.channel),
                                 result.Passed(), commission::CalibrationSummary(result, words)});
        out_ << commission::CalibrationSummary(result, words) << "\n";
        out_.flush();
        // Only a port error ends the commissioning here, without a record. Any other failure is
        // already noted as a failed check, and the next channel gets its turn.
        if (s == kExitPortError) return s;
    }

    // sub() appends to the string it is given. Without this the second reading would follow the
    // first, and the two together would not parse as one JSON object.
    json.clear();
    if (const int s = sub(bus, QStringLiteral("read"), {}, true, json)) {
        err_ << "tk52ctl: commission: the module could not be read at the end; no record written\n";
        err_.flush();
        return s;
    }
    record.after = SnapshotOf(json);
    // The record carries the time of the final reading, not that of the start of the
    // commissioning.
    record.time = pacing_.now();
    // Writing can still fail although prepareCalibration tested the folder, for instance on a full
    // disk, so the error is reported here as well.
    const commission::SavedRecord saved = commission::SaveRecord(recordDir_, record, words);
    if (!saved.error.isEmpty()) {
        err_ << "tk52ctl: commission: cannot write the record: " << saved.error << "\n";
        err_.flush();
        return kExitCantCreate;
    }
    const bool passed = record.Passed();
    if (o_.json) {
        QJsonObject o;
        o[QStringLiteral("passed")] = passed;
        o[QStringLiteral("id")] = record.after.id;
        o[QStringLiteral("json")] = saved.json;
        o[QStringLiteral("html")] = saved.html;
        o[QStringLiteral("pdf")] = saved.pdf;
        out_ << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
    } else {
        out_ << "record " << saved.json << "\nrecord " << saved.html << "\nrecord " << saved.pdf
             << "\n"
             << "module " << record.after.id << (passed ? " passed" : " failed") << "\n";
    }
    out_.flush();
    // The failed checks go to the error stream, so with --json the standard output keeps to its
    // JSON and the calibration summaries printed before it.
    if (!passed) {
        for (const auto& c : record.checks)
            if (!c.passed) err_ << "tk52ctl: commission: failed: " << c.name << ": " << c.detail << "\n";
        err_.flush();
    }
    return passed ? kExitOk : kExitMismatch;
}

// Reads the temperatures of several stations in rounds, printing a row and, if asked for,
// appending a CSV record for each station that answers. The stations come from the options or from
// a scan of the whole address range. The watch ends after `watchCount_` rounds, on an
// interruption, or on an error that would hit every station alike.
int Runner::watchStations(Bus& bus) {
    QString error;
    const auto plan = *PlanRead({QStringLiteral("temps")}, error);
    std::vector<int> stations = stations_;
    if (scanStations_) {
        for (int st = kFirstStation; st <= kLastStation && !pacing_.interrupted(); ++st) {
            Console c(bus, st);
            DisplayRecord inputs;
            // One small read per address is enough to find out whether something answers there.
            const Pressed p = c.Press(ReadButton(Field::random_ID), inputs);
            if (p.answer.kind == Answer::Kind::PortError) return *failure(p, QStringLiteral("watch"), st);
            // Anything but silence counts as a module being there, so an exception or a garbled
            // answer also puts the station on the list.
            if (p.answer.kind != Answer::Kind::NoAnswer) stations.push_back(st);
        }
        if (stations.empty()) {
            err_ << "tk52ctl: watch --stations scan: no module answered stations " << kFirstStation
                 << " to " << kLastStation << " on "
                 << o_.line.port << " at " << o_.line.baud << " bit/s\n";
            err_.flush();
            return kExitNoAnswer;
        }
        err_ << "tk52ctl: watch: stations";
        for (int st : stations) err_ << ' ' << st;
        err_ << "\n";
        err_.flush();
    }
    CsvLog csv;
    if (!csvPath_.isEmpty()) {
        if (const std::string why = csv.Open(csvPath_.toStdString(), true); !why.empty())
            return csvFailed(csv, why);
    }
    // The interval is given in seconds and may be a fraction: 0.5 becomes 500 ms.
    const std::int64_t intervalMs = std::llround(watchInterval_ * 1000);
    // Each round of the stations starts an interval after the one before,
    // however long a silent station held it up; one that ran longer than
    // the interval is followed by the next at once.
    const std::int64_t start = pacing_.now().toMSecsSinceEpoch();
    bool answered = false;
    // A negative count means no limit; the rounds then go on until one of the exits inside the
    // loop is taken.
    for (int round = 0; watchCount_ < 0 || round < watchCount_; ++round) {
        if (round > 0 && intervalMs > 0 && pacing_.wait) {
            // Due times are counted from `start`, so delays do not add up. With an interval of
            // 1000 ms, round 3 is due at 3000 ms: reached at 2400 ms it waits 600 ms, reached at
            // 3200 ms it gets -200 and starts at once.
            const std::int64_t left = start + round * intervalMs - pacing_.now().toMSecsSinceEpoch();
            if (left > 0 && !pacing_.wait(static_cast<int>(left))) break;
        }
        // Tested once per round, ahead of the stations, so a round that has begun is carried
        // through to its last station.
        if (pacing_.interrupted()) break;
        for (int st : stations) {
            Console c(bus, st);
            Readings got;
            Reading reading;
            // Taken per station just before its read, so the rows of one round carry their own
            // times, not a common one.
            reading.atMs = pacing_.now().toMSecsSinceEpoch();
            if (const int s = readInto(c, plan, got, QStringLiteral("watch"))) {
                // A port or usage error would meet the next station as well, so it ends the watch;
                // other failures concern this station only.
                if (s == kExitPortError || s == kExitUsage) return s;
                continue;  // said on stderr; the others go on
            }
            answered = true;
            reading.tenths = ChannelTenths(got);
            const QString time = QString::fromStdString(LocalTimestamp(reading.atMs));
            const std::vector<Value> v = values(plan, got);
            printWatchRow(time, st, v);
            out_.flush();
            // Checked after each flushed row, so the watch stops when its output can no longer be
            // written, for example into a closed pipe.
            if (int status = kExitOk; outputFailed(QStringLiteral("watch"), status)) return status;
            if (csv.IsOpen()) {
                if (const std::string why = csv.Append(reading, st); !why.empty())
                    return csvFailed(csv, why);
            }
        }
    }
    // One successful read of one station in the whole watch is enough for success.
    return answered ? kExitOk : kExitNoAnswer;
}

}  // namespace tk52::ctl
