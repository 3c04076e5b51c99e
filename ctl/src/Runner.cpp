/*
 * Carries out one command of the tool against a bus and turns the outcome into an exit status.
 * Prepare checks the arguments and stores plans and options in members without using the bus;
 * Execute relies on those members, so Prepare must have returned kExitOk first. Reads and writes
 * go out as button presses on a Console, and failure translates each press's result into a message
 * and a status. A step that returns a nonzero status ends its command in most places; watch and
 * scan go on past some failures. Results go to out_, remarks and errors to err_.
 */
#include "tk52/ctl/Runner.h"
#include "tk52/protocol/Stations.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <array>
#include <cmath>

#include "Arguments.h"
#include "English.h"
#include "tk52/live/ReadingHistory.h"
#include "tk52/live/CsvLog.h"
#include "tk52/live/WholeFile.h"
#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Numbers.h"
#include "tk52/protocol/Requests.h"
#include "tk52/protocol/Transactions.h"

namespace tk52::ctl {

// Takes the option, with its value unless it is a flag, out of args. From "--from 3 --to 9",
// asking for --from returns "3" and leaves "--to 9". No value means the option is absent; an empty
// string means a flag that is present or a value that is lacking. missing is set but not cleared,
// so one variable can serve several calls.
std::optional<QString> TakeOption(QStringList& args, const QString& name, bool flag,
                                  bool& missing) {
    // Only the first occurrence is taken. A second one stays in args, where Prepare reports it as
    // unexpected.
    const int i = args.indexOf(name);
    if (i < 0) return std::nullopt;
    if (flag) {
        args.removeAt(i);
        return QString();
    }
    if (i + 1 >= args.size()) {
        missing = true;
        args.removeAt(i);
        return QString();
    }
    const QString v = args.at(i + 1);
    args.remove(i, 2);
    return v;
}

namespace {

QString Line(const Value& v) {
    QString s = v.name + QLatin1Char(' ') + v.text;
    // A value with an error shows its text alone, as a unit belongs to a number.
    if (!v.unit.isEmpty() && v.error.isEmpty()) s += QLatin1Char(' ') + v.unit;
    return s;
}

constexpr const auto& kChannels = kTemperatureFields;

// An offset the operator typed (a number the builder accepted), in tenths.
int TenthsOfInput(const std::string& text) {
    // Typed "12.5" gives 125, the scale in which the module's offset is decoded, so that set can
    // compare the two as whole numbers.
    const auto v = ParseNumber(text);
    return v ? static_cast<int>(RoundHalfEven(*v * 10.0)) : 0;
}

// A decoded number, or `fallback` when the field was not decoded as one.
int NumberOf(const Readings& got, Field f, int fallback) {
    // A field that was read but is in a state such as an open sensor gets the fallback too, not
    // only a field that is absent.
    const FieldValue* v = Find(got, f);
    return v && v->IsValue() ? v->number : fallback;
}

}  // namespace

std::array<std::int16_t, kChannelCount> ChannelTenths(const Readings& got) {
    std::array<std::int16_t, kChannelCount> tenths{};
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
        // A code outside the known list is logged like a reading that is absent; an open sensor
        // keeps a mark of its own. Every other state passes its number on as it is.
        const FieldValue* v = Find(got, kChannels[i]);
        tenths[i] = !v || v->state == FieldValue::State::NotInList ? Reading::kMissing
                    : v->state == FieldValue::State::SensorOpen    ? Reading::kOpen
                                                                   : static_cast<std::int16_t>(v->number);
    }
    return tenths;
}

// A value x with a raw code 3 gives "x" and also "x-code": 3. Errors are gathered by name under
// one "error" key, which is left out when there are none, so its presence tells that something
// failed.
QJsonObject ValuesToJson(const std::vector<Value>& values) {
    QJsonObject o, errors;
    for (const Value& v : values) {
        o[v.name] = v.json;
        if (v.code) o[v.name + QStringLiteral("-code")] = *v.code;
        if (!v.error.isEmpty()) errors[v.name] = v.error;
    }
    if (!errors.isEmpty()) o[QStringLiteral("error")] = errors;
    return o;
}

// The streams are held by reference and must outlive the Runner.
Runner::Runner(Options options, QTextStream& out, QTextStream& err, Pacing pacing)
    : o_(std::move(options)), out_(out), err_(err), pacing_(std::move(pacing)) {}

int Runner::usage(const QString& text) {
    err_ << "tk52ctl: " << text << "\n";
    err_.flush();
    return kExitUsage;
}

int Runner::csvFailed(const CsvLog& csv, const std::string& why) {
    err_ << "tk52ctl: watch: cannot write " << csvPath_ << ": " << QString::fromStdString(why);
    // Without a row the reason stands alone. After 1 row the message goes on with "the log stopped
    // after 1 row, the last one whole".
    if (csv.Rows() == 0)
        err_ << "\n";
    else
        err_ << "; the log stopped after " << csv.Rows() << (csv.Rows() == 1 ? " row" : " rows")
             << ", the last one whole\n";
    err_.flush();
    return kExitCantCreate;
}

// Works on a copy of the arguments: each command takes out what it knows, and whatever is left at
// the end is an error. o_.args itself stays whole, as doSet still takes the name for its messages
// from it.
int Runner::Prepare() {
    QStringList args = o_.args;
    const QString& cmd = o_.command;
    bool missing = false;
    // These commands need to know which module answered, so they are refused at station 0 below.
    // The others that take a station may be sent to all modules there.
    const bool reads = cmd == QLatin1String("read") || cmd == QLatin1String("watch") ||
                       cmd == QLatin1String("profile") || cmd == QLatin1String("calibrate") ||
                       cmd == QLatin1String("commission");
    if (cmd == QLatin1String("read")) {
        QString error;
        const auto plan = PlanRead(args, error);
        if (!plan) return usage(error);
        readPlan_ = *plan;
        // PlanRead has looked at the whole list, so nothing may remain for the check for
        // unexpected arguments.
        args.clear();
    } else if (cmd == QLatin1String("set")) {
        if (args.isEmpty())
            return usage(QStringLiteral("set: give a name and a value; the names are %1")
                             .arg(SetNames().join(QLatin1Char(' '))));
        QString error;
        setPlan_ = PlanSet(args.front(), args.mid(1), error);
        if (!setPlan_) return usage(error);
        args.clear();
    } else if (cmd == QLatin1String("restart") || cmd == QLatin1String("reset")) {
        // nothing to take
    } else if (cmd == QLatin1String("scan")) {
        const auto from = TakeOption(args, QStringLiteral("--from"), false, missing);
        const auto to = TakeOption(args, QStringLiteral("--to"), false, missing);
        if (from) {
            const auto v = WholeNumber(*from, kFirstStation, kLastStation);
            if (!v) return usage(QStringLiteral("scan --from %1: a station, %2 to %3").arg(*from).arg(kFirstStation).arg(kLastStation));
            scanFrom_ = *v;
        }
        if (to) {
            const auto v = WholeNumber(*to, kFirstStation, kLastStation);
            if (!v) return usage(QStringLiteral("scan --to %1: a station, %2 to %3").arg(*to).arg(kFirstStation).arg(kLastStation));
            scanTo_ = *v;
        }
        // Tested after both options, so that --from alone is also held against the default end,
        // and --to alone against the default start.
        if (scanFrom_ > scanTo_)
            return usage(QStringLiteral("scan: --from %1 is above --to %2").arg(scanFrom_).arg(scanTo_));
    } else if (cmd == QLatin1String("watch")) {
        const auto interval = TakeOption(args, QStringLiteral("--interval"), false, missing);
        const auto count = TakeOption(args, QStringLiteral("--count"), false, missing);
        const auto csv = TakeOption(args, QStringLiteral("--csv"), false, missing);
        if (interval) {
            bool ok = false;
            watchInterval_ = interval->toDouble(&ok);
            if (!ok || !(watchInterval_ >= 0 && watchInterval_ <= 86400))
                return usage(QStringLiteral("watch --interval %1: seconds, 0 to 86400").arg(*interval));
        }
        if (count) {
            const auto v = WholeNumber(*count, 1, 1000000000);
            if (!v) return usage(QStringLiteral("watch --count %1: a number of rows, 1 or more").arg(*count));
            watchCount_ = *v;
        }
        if (csv) {
            if (csv->isEmpty()) return usage(QStringLiteral("watch --csv: give a file"));
            csvPath_ = *csv;
        }
        if (const auto stations = TakeOption(args, QStringLiteral("--stations"), false, missing)) {
            if (*stations == QLatin1String("scan")) {
                scanStations_ = true;
            } else {
                for (const QString& one : stations->split(QLatin1Char(','))) {
                    const auto st = WholeNumber(one, kFirstStation, kLastStation);
                    // A station named twice, as in 1,2,1, is refused with the same message as one
                    // out of range.
                    if (!st || std::find(stations_.begin(), stations_.end(), *st) != stations_.end())
                        return usage(QStringLiteral("watch --stations %1: stations %2 to %3, each "
                                                    "once, with commas between (1,2,7), or scan")
                                         .arg(*stations)
                                         .arg(kFirstStation)
                                         .arg(kLastStation));
                    stations_.push_back(*st);
                }
            }
        }
    } else if (cmd == QLatin1String("profile")) {
        verify_ = TakeOption(args, QStringLiteral("--verify"), true, missing).has_value();
        withComm_ = TakeOption(args, QStringLiteral("--with-comm"), true, missing).has_value();
        // The flags are out of the list by now, so exactly the verb and the file must be left, in
        // this order.
        if (args.size() != 2 || !QStringList{"save", "apply", "diff"}.contains(args.front()))
            return usage(QStringLiteral("profile: save FILE, apply FILE [--verify] or diff FILE"));
        profileVerb_ = args.takeFirst();
        profilePath_ = args.takeFirst();
        if (verify_ && profileVerb_ != QLatin1String("apply"))
            return usage(QStringLiteral("profile %1: --verify belongs to apply").arg(profileVerb_));
        if (profileVerb_ != QLatin1String("save")) {
            // Opened just to find an unreadable file before the bus is used; the content is read
            // and checked later, in doProfile.
            QFile f(profilePath_);
            if (!f.open(QIODevice::ReadOnly))
                return usage(QStringLiteral("profile %1: cannot read %2: %3")
                                 .arg(profileVerb_, profilePath_, f.errorString()));
        }
    } else if (cmd == QLatin1String("calibrate") || cmd == QLatin1String("commission")) {
        if (const int s = prepareCalibration(args, missing)) return s;
    } else {
        return usage(QStringLiteral("unknown command \"%1\"; the commands are read set restart "
                                    "reset search scan watch profile calibrate commission")
                         .arg(cmd));
    }
    if (missing) return usage(QStringLiteral("%1: an option lacks its value").arg(cmd));
    if (!args.isEmpty())
        return usage(QStringLiteral("%1: unexpected \"%2\"").arg(cmd, args.join(QLatin1Char(' '))));
    // Station 0 reaches every module, and each answers from its own address:
    // no answer can be told to come from "station 0".
    if (o_.line.station == kAnyStation && reads)
        return usage(QStringLiteral("%1 at --station 0: station 0 reaches every module and is not "
                                    "answered as such; give the module's address (tk52ctl scan "
                                    "finds it)")
                         .arg(cmd));
    return kExitOk;
}

// No value means that the exchange went well and the caller may go on. Otherwise the message is
// already printed and the value is the exit status to end with. station is the one that was asked,
// which need not be the one that replied.
std::optional<int> Runner::failure(const Pressed& p, const QString& what, int station) {
    // A refusal by the console is looked at before the answer and ends with the same status as a
    // wrong argument.
    if (p.refusal) {
        err_ << "tk52ctl: " << what << ": the console refuses it: " << English(*p.refusal) << "\n";
        err_.flush();
        return kExitUsage;
    }
    switch (p.answer.kind) {
        case Answer::Kind::Reply:
        // A request that awaits no answer counts as a success. Callers that must tell it from a
        // reply look for themselves: set at the answer's kind, doReset at p.confirmed.
        case Answer::Kind::Sent:
            return std::nullopt;
        case Answer::Kind::Exception:
            err_ << "tk52ctl: " << what << ": the module refused: "
                 << QString::fromStdString(ExceptionName(p.answer.exception)) << "\n";
            err_.flush();
            return kExitRefused;
        case Answer::Kind::NoAnswer:
            err_ << "tk52ctl: " << what << ": no answer from station " << station << " on "
                 << o_.line.port << " at " << o_.line.baud << " bit/s (" << o_.line.retries
                 << " retries)\n";
            err_.flush();
            return kExitNoAnswer;
        // A reply that does not fit and garbled ones share their status with silence. doWatch
        // relies on it: it goes on after kExitNoAnswer.
        case Answer::Kind::Mismatch:
            err_ << "tk52ctl: " << what << ": the reply does not match the request";
            // The first byte of a reply is the address of the module that sent it. If 5 was asked
            // and the frame begins with 7, the message names station 7; an empty frame has no byte
            // to look at.
            if (!p.answer.frame.empty() && p.answer.frame[0] != station)
                err_ << " (it came from station " << p.answer.frame[0] << ")";
            err_ << ": " << QString::fromStdString(GetHEXString(p.answer.frame)) << "\n";
            err_.flush();
            return kExitNoAnswer;
        case Answer::Kind::Garbled:
            err_ << "tk52ctl: " << what << ": garbled replies at station " << station
                 << ": two modules at one address?\n";
            err_.flush();
            return kExitNoAnswer;
        case Answer::Kind::PortError:
            err_ << "tk52ctl: " << what << ": the port failed: "
                 << QString::fromStdString(p.answer.error) << "\n";
            err_.flush();
            return kExitPortError;
    }
    return kExitPortError;
}

// Presses one button per group and appends what each gives to got, so several groups end up in one
// list. The first failure stops the reading; got then holds the earlier groups only, and the
// callers here drop it.
int Runner::readInto(Console& c, const std::vector<ReadGroup>& plan, Readings& got,
                     const QString& what) {
    for (const auto& g : plan) {
        DisplayRecord inputs;
        const Pressed p = c.Press(g.button, inputs);
        if (const auto status = failure(p, what, c.Station())) return *status;
        got.insert(got.end(), p.values.begin(), p.values.end());
    }
    return kExitOk;
}

// Follows the order of the plan, not that of the replies. Find may give null for a field that was
// not decoded, and ValueOf has to make a value of that too.
std::vector<Value> Runner::values(const std::vector<ReadGroup>& plan, const Readings& got) const {
    std::vector<Value> v;
    for (const auto& g : plan)
        for (const auto& i : g.items) v.push_back(ValueOf(i, Find(got, i.field)));
    return v;
}

void Runner::print(const std::vector<Value>& values) {
    if (o_.json) {
        out_ << QJsonDocument(ValuesToJson(values)).toJson(QJsonDocument::Compact) << "\n";
    } else {
        for (const Value& v : values) out_ << Line(v) << "\n";
    }
    out_.flush();
}

// The flush comes first because a full disk or a closed pipe shows in the stream's state only once
// the buffered text is written. A command that went well can therefore still end with
// kExitCantCreate.
int Runner::Execute(Bus& bus) {
    int status = run(bus);
    out_.flush();
    outputFailed(o_.command, status);
    return status;
}

// Returns true once output has been lost and then replaces the status; otherwise it leaves the
// status alone. outputLost_ keeps the message to one: after doWatch has reported a loss with its
// row count, the call in Execute only sets the status again. A negative rows leaves the count out.
bool Runner::outputFailed(const QString& what, int& status, int rows) {
    if (!outputLost_ && out_.status() != QTextStream::WriteFailed) return false;
    status = kExitCantCreate;
    if (outputLost_) return true;  // said once
    outputLost_ = true;
    // The stream may have no file behind it; the cast then gives null and the message goes without
    // the system's reason.
    const auto* file = qobject_cast<const QFileDevice*>(out_.device());
    err_ << "tk52ctl: " << what << ": cannot write the output";
    if (file && file->error() != QFileDevice::NoError) err_ << ": " << file->errorString();
    if (rows >= 0) err_ << "; stopped after " << rows << (rows == 1 ? " row" : " rows");
    err_ << "\n";
    err_.flush();
    return true;
}

int Runner::run(Bus& bus) {
    // This Console serves the commands that talk to one station. Those that go over several
    // stations or choose their own are given the bus instead.
    Console c(bus, o_.line.station);
    const QString& cmd = o_.command;
    if (cmd == QLatin1String("read")) return doRead(c);
    if (cmd == QLatin1String("set")) return doSet(c);
    if (cmd == QLatin1String("restart")) return doRestart(c);
    if (cmd == QLatin1String("reset")) return doReset(c);
    if (cmd == QLatin1String("scan")) return doScan(bus);
    // One named station is enough to take the path for several, whose rows can carry a station
    // number.
    if (cmd == QLatin1String("watch"))
        return scanStations_ || !stations_.empty() ? watchStations(bus) : doWatch(c);
    if (cmd == QLatin1String("profile")) return doProfile(c);
    if (cmd == QLatin1String("calibrate")) return doCalibrate(bus);
    if (cmd == QLatin1String("commission")) return doCommission(bus);
    return usage(QStringLiteral("unknown command \"%1\"").arg(cmd));
}

// Nothing is printed until every group is read, so a failure halfway gives no partial result.
int Runner::doRead(Console& c) {
    Readings got;
    if (const int s = readInto(c, readPlan_, got, QStringLiteral("read"))) return s;
    print(values(readPlan_, got));
    return kExitOk;
}

// Writes one setting, reads it back and compares. Sent to station 0 it stops after the write, as
// there is no one module to read back from. After a new address is written, c is moved to it: the
// read-back and later sets through the same Console would otherwise ask the old address. quiet
// holds back values and notes, not errors.
int Runner::set(Console& c, const SetPlan& plan, const QString& what, bool quiet) {
    DisplayRecord fields = plan.inputs;
    const Pressed p = c.Press(plan.row->button, fields);
    if (const auto status = failure(p, what, c.Station())) return *status;
    if (p.answer.kind == Answer::Kind::Sent) {
        if (!quiet) err_ << "tk52ctl: " << what << ": sent to every module (station 0); no answer awaited\n";
        return kExitOk;
    }
    // The module now answers its new address.
    if (plan.row->action == CommandAction::WriteAddress)
        c.SetStation(std::stoi(plan.inputs.Text(Field::fhGPRSaddr)));
    // Read back what the module now holds.
    QString error;
    // The plan is used below without a test, so readBack must hold names that PlanRead accepts.
    const auto back = PlanRead(plan.readBack, error);
    Readings got;
    if (const int s = readInto(c, *back, got, what + QStringLiteral(": reading back"))) return s;
    const std::vector<Value> now = values(*back, got);
    // Printed before the comparison, so the operator sees what the module holds even when the set
    // ends in kExitMismatch.
    if (!quiet) {
        print(now);
        if (!plan.note.isEmpty()) err_ << "tk52ctl: " << plan.note << "\n";
    }
    // The written field holds what was asked; the decoded one what the module holds.
    for (const auto& g : *back) {
        for (const auto& i : g.items) {
            // Brings what was asked to the form of the decoded number: a list field gives its
            // position, an offset its tenths (12.5 becomes 125), anything else a whole number.
            const int asked = IsListField(i.field)        ? plan.inputs.ListIndex(i.field)
                              : i.form == ReplyForm::Offset ? TenthsOfInput(plan.inputs.Text(i.field))
                                                            : std::stoi(plan.inputs.Text(i.field));
            const FieldValue* now = Find(got, i.field);
            // A field that could not be decoded counts as a mismatch, like a wrong number. The
            // first one ends the check.
            if (!now || !now->IsValue() || now->number != asked) {
                err_ << "tk52ctl: " << what << ": the module reads back "
                     << ValueOf(i, now).text << "\n";
                err_.flush();
                return kExitMismatch;
            }
        }
    }
    err_.flush();
    return kExitOk;
}

int Runner::doSet(Console& c) {
    // With --json the result is printed even when quiet was asked for. front() has an element, as
    // Prepare refuses a set without arguments.
    return set(c, *setPlan_, QStringLiteral("set ") + o_.args.front(), o_.quiet && !o_.json);
}

// The module is not asked again afterwards, so the output says that the restart was sent, not that
// it took place. JSON output takes precedence over quiet.
int Runner::doRestart(Console& c) {
    DisplayRecord fields;  // the restart reads nothing but the station
    const Pressed p = c.Press(CodeButton(REG_RESTART), fields);
    if (const auto status = failure(p, QStringLiteral("restart"), c.Station())) return *status;
    if (o_.json) {
        out_ << R"({"restart":"sent"})" << "\n";
    } else if (!o_.quiet) {
        out_ << "restart sent: the module is back in about a second\n";
    }
    out_.flush();
    return kExitOk;
}

int Runner::doReset(Console& c) {
    DisplayRecord fields;
    const Pressed p = c.Press(CodeButton(REG_RESET_COMM), fields);
    if (const auto status = failure(p, QStringLiteral("reset"), c.Station())) return *status;
    // Both outcomes end with kExitOk; only the output tells a confirmed reset from one that was
    // merely sent. With quiet, and without JSON, the difference is not shown.
    const bool confirmed = p.confirmed;
    if (o_.json) {
        QJsonObject o;
        o[QStringLiteral("reset")] = confirmed ? QStringLiteral("confirmed") : QStringLiteral("sent");
        out_ << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
    } else if (o_.quiet) {
        // the exit status says it was done
    } else if (confirmed) {
        // The console's own word for a matching echo, in English.
        out_ << English(Message::Of(MessageKind::ResetOk))
             << ": within 2 s of power-up the module takes 9600 8N1, station 1\n";
    } else {
        out_ << "reset sent: within 2 s of power-up the module takes 9600 8N1, station 1\n";
    }
    out_.flush();
    return kExitOk;
}

// Asks each station in turn for its id through a Console of its own. Found stations are printed at
// once as text but gathered into one object for JSON, so a port error on the way ends a JSON scan
// without a result.
int Runner::doScan(Bus& bus) {
    QJsonArray found;
    int count = 0;
    // On a terminal the station being asked shows on standard error, on one
    // line that each station overwrites; it goes before a found one is printed.
    const auto clearProgress = [this] {
        if (!o_.progress) return;
        // The blanks have to cover the whole progress text, or its tail would remain behind a
        // shorter line. "scan: station 12 (12 of 99), 3 found" takes 36 of the 60.
        err_ << "\r" << QString(60, QLatin1Char(' ')) << "\r";
        err_.flush();
    };
    for (int st = scanFrom_; st <= scanTo_; ++st) {
        if (o_.progress) {
            // The place in the range is counted from 1: in a scan from 10 to 20, station 12 shows
            // as "3 of 11".
            err_ << "\rscan: station " << st << " (" << st - scanFrom_ + 1 << " of "
                 << scanTo_ - scanFrom_ + 1 << "), " << count << " found";
            err_.flush();
        }
        Console c(bus, st);
        DisplayRecord fields;
        const Pressed p = c.Press(ReadButton(Field::random_ID), fields);
        if (p.answer.kind != Answer::Kind::NoAnswer) clearProgress();
        // Silence is the normal case for an unused address: no message, and the progress line
        // stays for the next station to overwrite.
        if (p.answer.kind == Answer::Kind::NoAnswer) continue;
        if (p.answer.kind == Answer::Kind::PortError) {
            // Called for its message alone; the status is known here. A broken port ends the scan,
            // as the stations after it would meet the same port.
            failure(p, QStringLiteral("scan"), st);
            return kExitPortError;
        }
        // Something is there: garbled replies (two modules at one address?)
        // and replies that do not fit are said, and the station is listed.
        if (p.answer.kind == Answer::Kind::Garbled || p.answer.kind == Answer::Kind::Mismatch)
            failure(p, QStringLiteral("scan"), st);
        // Any answer counts, also a refusal by the module, which gets here without a message.
        ++count;
        const FieldValue* decoded = Find(p.values, Field::random_ID);
        const QString id = decoded && decoded->IsValue() ? QString::number(decoded->number)
                                                         : QString();
        if (o_.json) {
            QJsonObject o;
            o[QStringLiteral("station")] = st;
            // Without a decoded id the JSON holds null and the text a question mark, so a station
            // that answered oddly is still listed.
            o[QStringLiteral("id")] = id.isEmpty() ? QJsonValue() : QJsonValue(id.toInt());
            found.append(o);
        } else {
            out_ << "station " << st << " id " << (id.isEmpty() ? QStringLiteral("?") : id) << "\n";
            out_.flush();
        }
    }
    clearProgress();
    // An empty list is printed as well, so a JSON reader gets an object even when the status is
    // kExitNoAnswer.
    if (o_.json) {
        QJsonObject o;
        o[QStringLiteral("stations")] = found;
        out_ << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
        out_.flush();
    }
    if (count == 0) {
        err_ << "tk52ctl: scan: no module answered stations " << scanFrom_ << " to " << scanTo_
             << " on " << o_.line.port << " at " << o_.line.baud << " bit/s\n";
        err_.flush();
        return kExitNoAnswer;
    }
    return kExitOk;
}

// station is given when rows of several modules are mixed; it follows the time in the text form
// and becomes a key of its own in JSON. Nothing is flushed here: the caller does it, and checks
// the output then.
void Runner::printWatchRow(const QString& time, std::optional<int> station,
                           const std::vector<Value>& values) {
    if (o_.json) {
        QJsonObject o = ValuesToJson(values);
        o[QStringLiteral("time")] = time;
        if (station) o[QStringLiteral("station")] = *station;
        out_ << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
        return;
    }
    out_ << time;
    if (station) out_ << ' ' << *station;
    for (const Value& one : values) out_ << ' ' << one.text;
    out_ << "\n";
}

int Runner::doWatch(Console& c) {
    QString error;
    // The plan is taken without a test, which holds as long as "temps" is a name PlanRead knows.
    const auto plan = *PlanRead({QStringLiteral("temps")}, error);
    // The console's own log of readings, so a file from here and one from
    // the trend window are the same form.
    CsvLog csv;
    if (!csvPath_.isEmpty()) {
        if (const std::string why = csv.Open(csvPath_.toStdString()); !why.empty())
            return csvFailed(csv, why);
    }
    // 0.5 s gives 500 ms. The limit of 86400 s set in Prepare gives 86400000 ms, which fits an
    // int.
    const int intervalMs = static_cast<int>(std::lround(watchInterval_ * 1000));
    // As the console's continuous reading: a reading without a proper answer
    // (none, the module's refusal, a reply that does not fit) is said on
    // stderr and has no row, and the watch goes on (a long log survives a
    // lost frame); the failed readings are counted at the end. It ends with
    // the failure's status only when nothing ever answered.
    int answered = 0;
    int failed = 0;
    int lastFailure = kExitOk;
    // A negative count runs without end. A failed reading uses up its turn: --count 5 with two
    // failures prints three rows.
    for (int row = 0; watchCount_ < 0 || row < watchCount_; ++row) {
        // The pause comes before each turn but the first, so three turns have two pauses and there
        // is none after the last. A wait that returns false ends the watch.
        if (row > 0 && intervalMs > 0 && pacing_.wait && !pacing_.wait(intervalMs)) break;
        // Needed beside the wait: with an interval of 0 there is no wait that could report the
        // interruption.
        if (pacing_.interrupted()) break;
        Readings got;
        if (const int s = readInto(c, plan, got, QStringLiteral("watch"))) {
            // Only failures of a single reading are survived. Any other, such as a failed port,
            // ends the watch at once and without the count of failed readings.
            if (s != kExitNoAnswer && s != kExitRefused) return s;
            ++failed;
            lastFailure = s;
            continue;
        }
        ++answered;
        Reading reading;
        // The clock is read once, so the printed row and the row in the file carry the same time.
        reading.atMs = pacing_.now().toMSecsSinceEpoch();
        reading.tenths = ChannelTenths(got);
        // The same local time as the file's, with milliseconds and the UTC offset.
        const QString time = QString::fromStdString(LocalTimestamp(reading.atMs));
        const std::vector<Value> v = values(plan, got);
        printWatchRow(time, std::nullopt, v);
        out_.flush();
        // The row just printed may be the one that was lost, so it is not counted: if the third
        // fails, the message says 2 rows. The file does not get that row either.
        if (int status = kExitOk; outputFailed(QStringLiteral("watch"), status, answered - 1))
            return status;
        if (csv.IsOpen()) {
            if (const std::string why = csv.Append(reading); !why.empty())
                return csvFailed(csv, why);
        }
    }
    if (failed > 0) {
        err_ << "tk52ctl: watch: " << failed << " of " << (failed + answered)
             << " readings failed\n";
        err_.flush();
    }
    // A watch interrupted before its first reading has neither answers nor failures and ends with
    // kExitOk.
    return answered == 0 && failed > 0 ? lastFailure : kExitOk;
}

// Reads the module into out, with the line settings only on request, as they take extra reads. An
// index that could not be decoded becomes -1, which Compare shows as "?" and which differs from
// every index a profile file can give.
int Runner::readProfile(Console& c, bool withComm, Profile& out) {
    QStringList names = {QStringLiteral("sensor"), QStringLiteral("offsets"), QStringLiteral("id")};
    if (withComm)
        names << QStringLiteral("address") << QStringLiteral("baud") << QStringLiteral("stop")
              << QStringLiteral("parity");
    QString error;
    const auto plan = *PlanRead(names, error);
    Readings got;
    if (const int s = readInto(c, plan, got, QStringLiteral("profile"))) return s;
    out.sensorIndex = NumberOf(got, Field::Array_type_CH1, -1);
    for (std::size_t ch = 0; ch < kOffsetFields.size(); ++ch)
        out.offsetTenths[ch] = NumberOf(got, kOffsetFields[ch], 0);
    // An id that was not decoded stays unset, so the file leaves the key out instead of holding a
    // made-up number.
    if (const int id = NumberOf(got, Field::random_ID, -1); id >= 0) out.id = id;
    out.station = c.Station();
    if (withComm) {
        CommSettings s;
        s.address = NumberOf(got, Field::fhGPRSaddr, 0);
        s.baudIndex = NumberOf(got, Field::bt, -1);
        s.stopIndex = NumberOf(got, Field::usart_stop, -1);
        s.parityIndex = NumberOf(got, Field::usart_PS, -1);
        out.comm = s;
    }
    return kExitOk;
}

// save reads the module and writes the file, then returns. For diff and apply the file is read and
// checked first, so a bad file ends the command before the module is asked anything; then the
// module is read in the same extent and compared. apply goes on to write the differences and, with
// --verify, reads everything once more.
int Runner::doProfile(Console& c) {
    const QString what = QStringLiteral("profile ") + profileVerb_;
    Profile module;
    if (profileVerb_ == QLatin1String("save")) {
        if (const int s = readProfile(c, withComm_, module)) return s;
        // A file needs a sensor name that ProfileFromJson can find again, and -1 has none.
        if (module.sensorIndex < 0) {
            err_ << "tk52ctl: profile save: the module reports a sensor code the console does not "
                    "know\n";
            err_.flush();
            return kExitMismatch;
        }
        const QByteArray json = ProfileToJson(module);
        const std::string why =
            WriteFileWhole(profilePath_.toStdString(), std::string_view(json.data(), json.size()));
        // An empty reason means success. On failure the message depends on whether a file is at
        // that path now.
        if (!why.empty()) {
            err_ << "tk52ctl: profile save: cannot write " << profilePath_ << ": "
                 << QString::fromStdString(why)
                 << (QFileInfo::exists(profilePath_) ? "; the file is as it was\n"
                                                     : "; nothing written\n");
            err_.flush();
            return kExitCantCreate;
        }
        // Prints the profile itself; it is parsed again only to turn the indented text into one
        // line.
        if (o_.json)
            out_ << QJsonDocument::fromJson(ProfileToJson(module)).toJson(QJsonDocument::Compact)
                 << "\n";
        else if (!o_.quiet)
            out_ << "saved " << profilePath_ << "\n";
        out_.flush();
        return kExitOk;
    }

    QFile f(profilePath_);
    QString error;
    std::optional<Profile> wanted;
    if (f.open(QIODevice::ReadOnly)) wanted = ProfileFromJson(f.readAll(), error);
    if (!wanted) {
        err_ << "tk52ctl: " << what << ": " << profilePath_ << ": " << error << "\n";
        err_.flush();
        return kExitUsage;
    }
    // Without --with-comm the file's line settings are dropped here. An empty comm then also keeps
    // readProfile from reading them and Compare from looking at them.
    if (!withComm_) wanted->comm.reset();
    if (withComm_ && !wanted->comm) {
        err_ << "tk52ctl: " << what << ": " << profilePath_
             << " has no line settings (saved without --with-comm)\n";
        err_.flush();
        return kExitUsage;
    }
    if (profileVerb_ == QLatin1String("apply")) {
        // Every value the module would refuse before anything is written, so
        // that a module is never left with half a profile.
        QStringList beyond;
        for (std::size_t ch = 0; ch < 4; ++ch) {
            // All offsets out of range go into one message: 130 tenths on the first channel
            // appears as "offset1 13". diff skips this check, as it writes nothing.
            const int t = wanted->offsetTenths[ch];
            if (t < kOffsetMinTenths || t > kOffsetMaxTenths)
                beyond << QStringLiteral("offset%1 %2").arg(ch + 1).arg(OffsetText(t));
        }
        if (!beyond.isEmpty()) {
            err_ << "tk52ctl: " << what << ": " << profilePath_ << ": "
                 << beyond.join(QStringLiteral(", "))
                 << (beyond.size() == 1 ? " is" : " are")
                 << " beyond the module's range (-12.8 to 12.7); nothing written\n";
            err_.flush();
            return kExitUsage;
        }
    }
    if (const int s = readProfile(c, wanted->comm.has_value(), module)) return s;
    std::vector<Difference> diff = Compare(module, *wanted);

    // Shared by diff and by the check after apply. An empty list prints nothing as text but still
    // gives an object with an empty array in JSON.
    auto report = [this](const std::vector<Difference>& d) {
        if (o_.json) {
            QJsonArray a;
            for (const auto& one : d) {
                QJsonObject o;
                o[QStringLiteral("name")] = one.name;
                o[QStringLiteral("module")] = one.have;
                o[QStringLiteral("file")] = one.want;
                a.append(o);
            }
            QJsonObject o;
            o[QStringLiteral("differences")] = a;
            out_ << QJsonDocument(o).toJson(QJsonDocument::Compact) << "\n";
        } else {
            for (const auto& one : d)
                out_ << one.name << ": module " << one.have << ", file " << one.want << "\n";
        }
        out_.flush();
    };

    if (profileVerb_ == QLatin1String("diff")) {
        report(diff);
        // The status alone answers whether module and file agree, so a script need not read the
        // output.
        return diff.empty() ? kExitOk : kExitMismatch;
    }

    // apply: what differs, the address last (the module answers it at once),
    // every set planned before the first is sent.
    std::vector<SetPlan> plans;
    for (const Difference& d : diff) {
        QString e;
        // The wanted text goes through the same planning as a set typed by the operator. plans and
        // diff run in step: plans[i] belongs to diff[i].
        const auto plan = PlanSet(d.name, {d.want}, e);
        if (!plan) return usage(e + "; nothing written");
        plans.push_back(*plan);
    }
    for (std::size_t i = 0; i < diff.size(); ++i) {
        const Difference& d = diff[i];
        // The first set that fails ends the apply. With --verify a value that reads back wrong
        // does not, as the full comparison at the end reports it together with any others.
        if (const int s = set(c, plans[i], QStringLiteral("profile apply: set ") + d.name, true))
            if (s != kExitMismatch || !verify_) return s;
        if (!o_.json && !o_.quiet)
            out_ << "set " << d.name << ' ' << d.want << " (module had " << d.have << ")\n";
    }
    out_.flush();
    if (!verify_) return kExitOk;
    Profile after;
    // c already asks the new address if that was among the sets, because set moved it there.
    // Reading the same extent as before keeps the two comparisons alike.
    if (const int s = readProfile(c, wanted->comm.has_value(), after)) return s;
    const std::vector<Difference> left = Compare(after, *wanted);
    if (!left.empty()) {
        err_ << "tk52ctl: profile apply --verify: the module differs from " << profilePath_ << ":\n";
        err_.flush();
        report(left);
        return kExitMismatch;
    }
    // left is empty here, so JSON output shows a list without differences as the sign of success.
    if (o_.json) report(left);
    else if (!o_.quiet) out_ << "verified " << profilePath_ << "\n";
    out_.flush();
    return kExitOk;
}

}  // namespace tk52::ctl
