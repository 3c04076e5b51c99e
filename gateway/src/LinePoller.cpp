/*
 * Runs one serial line: it reads the modules' temperatures in turn and fits writes in between, one
 * exchange at a time. runNext() is the hub: it opens the port if needed, then takes a waiting
 * write, then the module due longest, or sets the timer for the next due time. A job is a list of
 * prebuilt requests; submitStep() sends one, and stepDone() either sends the next or closes the
 * job with endJob() and goes back to runNext(). A non-null job_ means the line is busy. No lock
 * guards this state, so calls belong on the event loop's thread.
 */
#include "tk52/i18n/Messages.h"
#include "tk52/gateway/LinePoller.h"

#include <algorithm>
#include <span>

#include "tk52/core/Client.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Requests.h"
#include "tk52/serial/Global.h"

namespace tk52::gateway {
namespace {

// The console's read of exactly `fields`.
const CommandRow& ReadRow(std::span<const Field> fields) {
    for (const CommandRow& row : CommandTable()) {
        // The size test must come first: std::equal gets no end for the second range and would
        // read past a shorter `fills`. Order counts as well, so the same fields listed in another
        // order find no row.
        if (row.action != CommandAction::Read || row.fills.size() != fields.size()) continue;
        if (std::equal(fields.begin(), fields.end(), row.fills.begin(),
                       [](Field f, const ReplyFill& fill) { return f == fill.field; }))
            return row;
    }
    throw std::logic_error("the command table has no such read");
}

const CommandRow& ReadRow(std::initializer_list<Field> fields) {
    return ReadRow(std::span<const Field>(fields.begin(), fields.size()));
}

// The console's write from `input` by `action`.
const CommandRow& WriteRow(CommandAction action, Field input) {
    for (const CommandRow& row : CommandTable())
        if (row.action == action && row.input == input) return row;
    throw std::logic_error("the command table has no such write");
}


// The request bytes of the console's button for `inputs`, or its refusal.
struct Built {
    // Stays empty when the inputs were refused; Write() tests for that and then passes `refusal`
    // on.
    ByteArray request;
    std::string refusal;
};
Built Build(const CommandRow& row, const ConsoleInputs& inputs) {
    Built b;
    const auto req = BuildRequest(row.button, inputs);
    if (!req || !req->IsRequest()) {
        b.refusal = req && req->message
                        ? i18n::Text(*req->message, i18n::Language::English).trimmed().toStdString()
                        : "no such command";
        return b;
    }
    b.request = req->frame;
    return b;
}

int Signed16(const ByteArray& reply, std::size_t reg) {
    // Register data start at byte 3, high byte first, so register 2 sits in bytes 7 and 8. The
    // cast restores the sign: FF 85 is 65413 as an int and -123 after it, that is -12.3 degrees.
    const std::size_t at = 3 + 2 * reg;
    return static_cast<std::int16_t>((reply.at(at) << 8) | reply.at(at + 1));
}

std::string ExceptionWords(std::uint8_t code) {
    const QString name = i18n::ExceptionName(code, i18n::Language::English);
    // Two upper-case hex digits, so code 10 reads "0A".
    const QString number = QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    if (name.isEmpty()) return "exception " + number.toStdString();
    return QStringLiteral("exception %1 (%2)").arg(number, name).toStdString();
}

std::string OutcomeWords(const Exchange& ex) {
    switch (ex.outcome) {
        case Exchange::Outcome::Answered: return "answered";
        case Exchange::Outcome::Exception: return "the module refused it: " + ExceptionWords(ex.exceptionCode);
        case Exchange::Outcome::Mismatch: return "an answer that does not fit the request";
        case Exchange::Outcome::OtherStation: return "an answer from another station";
        case Exchange::Outcome::Garbled: return "a garbled answer";
        case Exchange::Outcome::NoAnswer: return "no answer";
        case Exchange::Outcome::SendFailed:
            // The sign of `written` separates a request cut short from one the port refused;
            // stepDone() uses the same test to decide whether the port is lost.
            if (ex.written >= 0)
                return "the request went out only in part (" + std::to_string(ex.written) + " of " +
                       std::to_string(ex.request.size()) + " bytes in the write's time)";
            return "the port refused the request";
        case Exchange::Outcome::Abandoned: return "abandoned";
    }
    return "failed";
}

std::string OpenFailure(SerialLibrary& lib, std::int32_t port, std::int32_t rc) {
    switch (rc) {
        case sio::kErrNoDevice: return "no such device";
        case sio::kErrInUse: return "in use by another program";
        case sio::kErrDenied: {
            const std::string group = lib.DeviceGroup(port);
            return "no permission" + (group.empty() ? std::string() : " (join the group " + group + ")");
        }
        default: return "the port did not open";
    }
}

std::string LineWords(const LineConfig& l) {
    // One stop bit and no parity at 9600 baud come out as "9600 8N1".
    const char parity = l.parity == LineParity::None ? 'N' : l.parity == LineParity::Odd ? 'O' : 'E';
    return std::to_string(l.baud) + " 8" + parity + std::to_string(l.stopBits);
}

}  // namespace

struct LinePoller::Step {
    enum class Kind { Id, ModuleTemp, Temps, Write } kind;
    ByteArray request;
    std::string name;       // a write: the setting
    std::string valueJson;  // a write: its value
};

// One unit of work for the line, either a reading or a write, for one module. Its steps run in
// order, and the first that fails ends the job.
struct LinePoller::Job {
    std::size_t module = 0;
    bool write = false;
    std::vector<Step> steps;
    // Index of the step under way; it must stay below steps.size(), so a job needs at least one
    // step.
    std::size_t at = 0;
    WriteDone done;
    // Gathers "name":value pairs without the outer braces, which endJob() adds. After a failure it
    // still holds the steps that succeeded before it.
    std::string written;
    // Set once the module temperature has arrived, the second of the two info steps, so a
    // half-done info read is repeated with the next reading.
    bool infoRead = false;
    std::uint64_t startMs = 0;
    bool noAnswer = false;
    bool portBroken = false;
    Reading reading;
};

LinePoller::LinePoller(EventLoop& loop, SerialLibrary& lib, std::int32_t port, const LineConfig& line,
                       Listener& listener, Clock clock, std::uint64_t retryMaxMs)
    : loop_(loop),
      lib_(lib),
      port_(port),
      line_(line),
      listener_(listener),
      clock_(std::move(clock)),
      retryMaxMs_(std::max<std::uint64_t>(retryMaxMs, 1000)),
      client_(std::make_unique<Client>(loop, lib)),
      timer_(loop.CreateTimer()),
      alive_(std::make_shared<bool>(true)) {
    InitLineTables();
    lastTick_ = loop_.GetTickCount();
    for (const auto& m : line_.modules) {
        Module mod;
        // Points into line_.modules, so those elements must stay where they are for as long as the
        // poller uses them.
        mod.config = &m;
        modules_.push_back(mod);
    }
    // The timer is used as a single shot: it is stopped on each tick, and runNext() sets it again
    // if there is still nothing to do. A tick during a job does no harm, because runNext() returns
    // while job_ is set.
    timerConn_ = timer_->Tick().connect([this] {
        timer_->stop();
        runNext();
    });
}

LinePoller::~LinePoller() {
    *alive_ = false;
    // The flag is already down here, so an exchange that Stop() ends no longer reaches stepDone()
    // in an object being destroyed.
    Stop();
}

std::uint64_t LinePoller::now() {
    const std::uint32_t t = loop_.GetTickCount();
    // The loop's tick has 32 bits and wraps after about 49.7 days. The unsigned difference
    // survives that: from FFFFFFF0 to 00000010 it gives 32 ms. It holds as long as now() is called
    // at least once per wrap.
    elapsedMs_ += static_cast<std::uint32_t>(t - lastTick_);
    lastTick_ = t;
    return elapsedMs_;
}

void LinePoller::Start() {
    if (running_) return;
    running_ = true;
    const std::uint64_t t = now();
    for (auto& m : modules_) {
        m.dueMs = t;
        m.infoDueMs = t;
    }
    runNext();
}

void LinePoller::Stop() {
    if (!running_) return;
    // Cleared before Detach(), so a callback for the abandoned exchange cannot start another job
    // through runNext().
    running_ = false;
    timer_->stop();
    if (open_) {
        client_->Detach();  // ends the exchange under way: Abandoned
        lib_.sio_close(port_);
        open_ = false;
    }
    // The queue is moved out before the callbacks run. A callback that calls Write() again is
    // refused because running_ is false, and cannot disturb this loop.
    auto waiting = std::move(writes_);
    for (auto& w : waiting) w->done(false, "the gateway is stopping", "");
}

void LinePoller::openPort() {
    const std::int32_t rc = lib_.sio_open(port_);
    std::string why;
    if (rc != 0) {
        why = OpenFailure(lib_, port_, rc);
    } else {
        // Eight data bits always; one stop bit and no parity are what remains when no flag is
        // added.
        int mode = sio::kModeData8;
        if (line_.stopBits == 2) mode |= sio::kModeStop2;
        if (line_.parity == LineParity::Odd) mode |= sio::kModeParityOdd;
        if (line_.parity == LineParity::Even) mode |= sio::kModeParityEven;
        if (lib_.sio_ioctl(port_, BaudToCode(line_.baud), mode) != 0) {
            lib_.sio_close(port_);
            why = "the port cannot run " + LineWords(line_);
        }
    }
    if (!why.empty()) {
        // The wait doubles from one second up to the limit: 1000, 2000, 4000 ms and so on. A
        // successful open sets it back to 0.
        reopenDelayMs_ = std::min(std::max<std::uint64_t>(reopenDelayMs_ * 2, 1000), retryMaxMs_);
        reopenAtMs_ = now() + reopenDelayMs_;
        // Logs a reason only when it differs from the last one, so a port that stays away does not
        // fill the log at each attempt.
        if (why != lastPortError_)
            listener_.OnLog("line " + line_.port + ": cannot open the port: " + why +
                            "; trying again with backoff");
        lastPortError_ = why;
        for (auto& m : modules_) setOnline(m, false);
        return;
    }
    client_->Attach(port_, line_.baud);
    open_ = true;
    reopenDelayMs_ = 0;
    lastPortError_.clear();
    listener_.OnLog("line " + line_.port + ": open at " + LineWords(line_) + ", " +
                    Count(modules_.size(), "module"));
}

void LinePoller::portFailed(const std::string& why) {
    if (open_) {
        // Detach before closing, so that the client has let go of the port when it goes away;
        // Stop() keeps the same order.
        client_->Detach();
        lib_.sio_close(port_);
        open_ = false;
    }
    reopenDelayMs_ = std::min(std::max<std::uint64_t>(reopenDelayMs_ * 2, 1000), retryMaxMs_);
    reopenAtMs_ = now() + reopenDelayMs_;
    listener_.OnLog("line " + line_.port + ": the port failed (" + why + "); opening it again with backoff");
    lastPortError_ = why;
    for (auto& m : modules_) {
        // open_ is already false, so setOnline() reports the change without a log line for each
        // module; the line above has told the cause.
        setOnline(m, false);
        m.infoDueMs = 0;
    }
}

void LinePoller::runNext() {
    if (!running_ || job_) return;
    const std::uint64_t t = now();
    if (!open_) {
        if (t >= reopenAtMs_) openPort();
        if (!open_) {
            timer_->setInterval(static_cast<int>(std::max<std::uint64_t>(reopenAtMs_ - now(), 1)));
            timer_->start();
            return;
        }
    }
    // Writes go ahead of readings, first come first served. Those still queued when the port fails
    // stay here until it opens again.
    if (!writes_.empty()) {
        auto job = std::move(writes_.front());
        writes_.erase(writes_.begin());
        startJob(std::move(job));
        return;
    }
    // Picks the smallest due time; on a tie the lower index wins. The line needs at least one
    // module, since element 0 is read without a test.
    std::size_t next = 0;
    for (std::size_t i = 1; i < modules_.size(); ++i)
        if (modules_[i].dueMs < modules_[next].dueMs) next = i;
    Module& m = modules_[next];
    if (m.dueMs > t) {
        // The cap keeps the wait within an int. Waking too early is harmless: the module is still
        // not due and the timer is set again.
        timer_->setInterval(static_cast<int>(std::min<std::uint64_t>(m.dueMs - t, 1u << 30)));
        timer_->start();
        return;
    }
    auto job = std::make_unique<Job>();
    job->module = next;
    job->startMs = t;
    ConsoleInputs in;
    in.Slaveaddr = std::to_string(m.config->station);
    if (m.infoDueMs <= t) {
        job->steps.push_back({Step::Kind::Id, Build(ReadRow({Field::random_ID}), in).request, "", ""});
        job->steps.push_back({Step::Kind::ModuleTemp, Build(ReadRow({Field::NtcTemp}), in).request, "", ""});
    }
    job->steps.push_back(
        {Step::Kind::Temps, Build(ReadRow(kTemperatureFields), in).request, "", ""});
    startJob(std::move(job));
}

void LinePoller::startJob(std::unique_ptr<Job> job) {
    job_ = std::move(job);
    submitStep();
}

void LinePoller::submitStep() {
    const Step& step = job_->steps[job_->at];
    const std::weak_ptr<bool> alive = alive_;
    client_->Submit(
        step.request,
        [this, alive](const Exchange& ex) {
            // The callback may outlive the poller, so it holds only a weak reference to the flag
            // and does nothing once the flag is false or gone.
            if (const auto a = alive.lock(); a && *a) stepDone(ex);
        },
        static_cast<std::uint32_t>(line_.timeoutMs));
}

void LinePoller::stepDone(const Exchange& ex) {
    if (!job_) return;
    Module& m = modules_[job_->module];
    const Step& step = job_->steps[job_->at];
    if (!ex.Answered()) {
        if (ex.outcome != Exchange::Outcome::Abandoned) {
            ++m.stats.failures;
            if (ex.outcome == Exchange::Outcome::NoAnswer) {
                ++m.stats.timeouts;
                job_->noAnswer = true;
            }
        }
        // A write the port refused is a port gone; one cut short by its time
        // (a busy machine) is only this exchange's failure.
        job_->portBroken = ex.outcome == Exchange::Outcome::SendFailed && ex.written < 0;
        // Both values are copied out first, because endJob() destroys the job that `step` and job_
        // refer to.
        const std::string error = job_->write ? "writing " + step.name + ": " + OutcomeWords(ex) : OutcomeWords(ex);
        const bool broken = job_->portBroken;
        endJob(false, error);
        if (broken) portFailed("a write to it failed");
        runNext();
        return;
    }
    switch (step.kind) {
        case Step::Kind::Id:
            // The id is an unsigned 16-bit value: bytes 01 2C give 300. It is kept in the module,
            // as most readings do not ask for it again.
            m.id = (ex.reply.at(3) << 8) | ex.reply.at(4);
            break;
        case Step::Kind::ModuleTemp: {
            const int v = Signed16(ex.reply, 0);
            m.moduleTemp = v == kTempErrorValue ? std::nullopt : std::optional<int>(v);
            job_->infoRead = true;
            break;
        }
        case Step::Kind::Temps:
            for (std::size_t ch = 0; ch < 4; ++ch) {
                const int v = Signed16(ex.reply, ch);
                job_->reading.tenths[ch] = v == kTempErrorValue ? std::nullopt : std::optional<int>(v);
            }
            // Wall-clock time for the message; scheduling uses now() instead, so a change of the
            // system clock does not move the due times.
            job_->reading.time = clock_();
            break;
        case Step::Kind::Write:
            job_->written += (job_->written.empty() ? "" : ",") + JsonString(step.name) + ":" + step.valueJson;
            break;
    }
    if (++job_->at < job_->steps.size()) {
        submitStep();
        return;
    }
    endJob(true, "");
    runNext();
}

void LinePoller::endJob(bool ok, const std::string& error) {
    // Taken out of job_ before any callback, so the line counts as free and a Write() made from
    // `done` or the listener can start at once. The caller's later runNext() then finds job_ set
    // and returns.
    std::unique_ptr<Job> job = std::move(job_);
    Module& m = modules_[job->module];
    if (job->write) {
        // The written part goes along even on failure: if offset1 succeeded and offset2 got no
        // answer, the caller gets false and {"offset1":-0.3}. A write changes neither the due time
        // nor the failure streak.
        job->done(ok, error, job->written.empty() ? "" : "{" + job->written + "}");
        return;
    }
    if (job->infoRead) m.infoDueMs = job->startMs + kInfoEveryMs;
    const std::uint64_t t = now();
    const auto interval = static_cast<std::uint64_t>(m.config->intervalSeconds * 1000.0 + 0.5);
    if (ok) {
        ++m.stats.readings;
        m.failStreak = 0;
        setOnline(m, true);
        Reading& r = job->reading;
        r.id = m.id;
        r.moduleTempTenths = m.moduleTemp;
        r.station = m.config->station;
        r.line = line_.port;
        listener_.OnReading(job->module, r);
        // Counts from the planned time, so the period does not drift: due at 10000 with a 5000 ms
        // interval and done at 10120, the next is at 15000. Done at 17000, it is due at once, and
        // missed readings are not made up in a burst.
        m.dueMs = std::max(m.dueMs + interval, t);
        return;
    }
    // The due time and streak stay as they were, since the fault is the port's; stepDone() calls
    // portFailed() next, which marks the modules offline.
    if (job->portBroken) return;
    ++m.failStreak;
    if (m.failStreak >= kOfflineAfter) {
        setOnline(m, false);
        m.infoDueMs = 0;  // it may be another module when it answers again
        m.dueMs = t + offlineDelay(m);
    } else {
        m.dueMs = t;  // again at once, after the others that are due
    }
}

// With a 5 s interval and a 60 s limit the waits are 5, 10, 20, 40 and then 60 s. The limit is
// never below the module's own interval, so a slow module is not asked more often for being
// offline. The loop stops at the limit, so a long streak cannot overflow.
std::uint64_t LinePoller::offlineDelay(const Module& m) const {
    const auto interval = static_cast<std::uint64_t>(m.config->intervalSeconds * 1000.0 + 0.5);
    const std::uint64_t cap = std::max(retryMaxMs_, interval);
    std::uint64_t d = std::max<std::uint64_t>(interval, 1000);
    for (int i = kOfflineAfter; i < m.failStreak && d < cap; ++i) d *= 2;
    return std::min(d, cap);
}

void LinePoller::setOnline(Module& m, bool online) {
    // Until `known` is set the first state is reported even if it equals the initial value of
    // `online`.
    if (m.known && m.stats.online == online) return;
    const bool wasKnown = m.known;
    m.known = true;
    m.stats.online = online;
    // Works only for an element of modules_ itself; a copy would give a meaningless index.
    const auto index = static_cast<std::size_t>(&m - modules_.data());
    listener_.OnAvailability(index, online);
    const std::string who = "line " + line_.port + ": module " + m.config->name + " (station " +
                            std::to_string(m.config->station) + ")";
    if (online)
        listener_.OnLog(who + (wasKnown ? " answers again: online" : " answers: online"));
    else if (open_)
        listener_.OnLog(who + " does not answer: offline, tried again with backoff");
}

// Builds every request before queueing any, so one refused setting rejects the whole call with
// nothing sent. `done` may run before this returns. The request must hold at least one item, as
// submitStep() reads the first step untested.
void LinePoller::Write(std::size_t module, const SetRequest& request, WriteDone done) {
    if (!running_) {
        done(false, "the gateway is stopping", "");
        return;
    }
    if (!open_) {
        done(false, "the line's port is not open" + (lastPortError_.empty() ? "" : ": " + lastPortError_), "");
        return;
    }
    const Module& m = modules_.at(module);
    auto job = std::make_unique<Job>();
    job->module = module;
    job->write = true;
    job->done = std::move(done);
    for (const auto& item : request.items) {
        ConsoleInputs in;
        in.Slaveaddr = std::to_string(m.config->station);
        Step step{Step::Kind::Write, {}, item.name, ""};
        Built b;
        if (item.what == Writable::Sensor) {
            in.Array_type_CH1 = item.sensorIndex;
            b = Build(WriteRow(CommandAction::WriteList, Field::Array_type_CH1), in);
            step.valueJson = JsonString(std::string(kSensorTable.at(static_cast<std::size_t>(item.sensorIndex)).text));
        } else {
            // Relies on the four offsets following one another in the enum, starting with Offset1.
            const auto ch = static_cast<std::size_t>(item.what) - static_cast<std::size_t>(Writable::Offset1);
            // The half is added away from zero before the cast cuts off the fraction: -0.3 becomes
            // -3.5 and then -3, even if the product is slightly off.
            const int tenths = static_cast<int>(item.offset * 10.0 + (item.offset < 0 ? -0.5 : 0.5));
            const std::string text = Tenths(tenths);
            switch (ch) {
                case 0: in.just1 = text; break;
                case 1: in.just2 = text; break;
                case 2: in.just3 = text; break;
                default: in.just4 = text; break;
            }
            b = Build(WriteRow(CommandAction::WriteOffset, kOffsetFields[ch]), in);
            step.valueJson = text;
        }
        if (b.request.empty()) {
            job->done(false, item.name + ": refused by the console's rules (" + b.refusal + ")", "");
            return;
        }
        step.request = std::move(b.request);
        job->steps.push_back(std::move(step));
    }
    writes_.push_back(std::move(job));
    runNext();
}

}  // namespace tk52::gateway
