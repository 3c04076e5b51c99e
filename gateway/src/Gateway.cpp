/*
 * Ties the parts of a running gateway together: one poller for each line reads the modules, a
 * Listener passes the results on, and the Publisher takes them through the Journal to the broker.
 * Writes come the other way: the publisher's handler posts them to onSet, which finds the module's
 * poller and sends the outcome back as a result message. Start builds the parts from the journal
 * up and Stop takes them down in the opposite order, since each one uses those made before it.
 */
#include "tk52/gateway/Gateway.h"

namespace tk52::gateway {

// Carries what one line's poller reports to the publisher. It refers to the gateway and to the
// line's entry in the configuration, so both must stay in place while the poller runs; `module` is
// an index into that entry's modules.
class Gateway::Listener : public LinePoller::Listener {
  public:
    Listener(Gateway& g, const LineConfig& line) : g_(g), line_(line) {}
    void OnReading(std::size_t module, const Reading& r) override {
        const std::string& name = line_.modules[module].name;
        if (!g_.publisher_->Publish(g_.topics_.State(name), StateJson(r))) {
            // The flag keeps the log to one line when the loss begins and one when it ends,
            // however many readings fail in between. It belongs to the gateway, so all lines share
            // it.
            if (!g_.journalFull_) g_.log_("readings are being lost: " + g_.journal_->LastError());
            g_.journalFull_ = true;
        } else if (g_.journalFull_) {
            g_.log_("the journal takes readings again");
            g_.journalFull_ = false;
        }
    }
    void OnAvailability(std::size_t module, bool online) override {
        // Retained, so that someone who subscribes later learns the state at once.
        g_.publisher_->Retain(g_.topics_.Availability(line_.modules[module].name), online ? "online" : "offline");
    }
    void OnLog(const std::string& line) override { g_.log_(line); }

  private:
    Gateway& g_;
    const LineConfig& line_;
};

Gateway::Gateway(const Config& config, EventLoop& loop, PortFactory ports, Post post, Log log,
                 LinePoller::Clock clock)
    : config_(config),
      loop_(loop),
      ports_(std::move(ports)),
      post_(std::move(post)),
      log_(std::move(log)),
      clock_(std::move(clock)),
      topics_(config.broker.prefix, config.name),
      alive_(std::make_shared<bool>(true)) {}

Gateway::~Gateway() {
    *alive_ = false;
    Stop();
}

// Returns an empty text, or the reason it could not start. No line is polled until the journal is
// open and the publisher has started, because the first reading already needs both.
std::string Gateway::Start() {
    journal_ = std::make_unique<Journal>(config_.broker.journal, config_.broker.JournalMaxBytes());
    if (std::string why = journal_->Open(); !why.empty()) return why;
    if (journal_->Depth() > 0)
        log_("the journal holds " + Count(journal_->Depth(), "reading") + " from before; they go first");
    publisher_ = std::make_unique<Publisher>(config_, *journal_, log_);
    // Only modules that allow some write are listened to on `set`.
    std::vector<std::string> writable;
    for (const auto& l : config_.lines)
        for (const auto& m : l.modules)
            if (!m.writes.empty()) writable.push_back(m.name);
    const std::weak_ptr<bool> alive = alive_;
    if (std::string why = publisher_->Start(writable,
                                            [this, alive](const std::string& module, const std::string& payload) {
                                                // The handler runs on the publisher's thread, so the
                                                // work is posted and not done there. The gateway may
                                                // be gone by the time it runs; the weak pointer and
                                                // the flag tell, before `this` is touched.
                                                post_([this, alive, module, payload] {
                                                    if (const auto a = alive.lock(); a && *a) onSet(module, payload);
                                                });
                                            });
        !why.empty())
        return why;
    if (config_.broker.discovery)
        for (const auto& l : config_.lines)
            for (const auto& m : l.modules)
                for (const auto& d : DiscoveryMessages(config_, m)) publisher_->Retain(d.topic, d.payload);
    for (const auto& l : config_.lines) {
        LineParts line;
        line.port = ports_(l);
        // Held by pointer, so its address stays the same when `line` is moved into lines_, and the
        // poller can go on using it.
        line.listener = std::make_unique<Listener>(*this, l);
        line.poller = std::make_unique<LinePoller>(loop_, *line.port.lib, line.port.port, l, *line.listener, clock_,
                                                   static_cast<std::uint64_t>(config_.broker.retryMaxSeconds) * 1000);
        lines_.push_back(std::move(line));
    }
    for (auto& l : lines_) l.poller->Start();
    statsTimer_ = loop_.CreateTimer();
    statsConn_ = statsTimer_->Tick().connect([this] { publisher_->Send(topics_.Stats(), StatsJson()); });
    // At the longest interval the configuration allows, 86400 seconds, this is 86,400,000 ms,
    // which still fits an int.
    statsTimer_->setInterval(config_.statsSeconds * 1000);
    statsTimer_->start();
    log_("started: " + Count(config_.lines.size(), "line") + ", " + Count(config_.ModuleCount(), "module") +
         ", topics under " + topics_.base + "/");
    return {};
}

// Does nothing without a publisher, so the destructor may call it after an earlier Stop or a Start
// that failed early.
void Gateway::Stop() {
    if (!publisher_) return;
    if (statsTimer_) statsTimer_->stop();
    std::vector<std::string> offline;
    for (auto& l : lines_) {
        l.poller->Stop();
        for (const auto& m : l.poller->Line().modules) offline.push_back(topics_.Availability(m.name));
    }
    publisher_->Send(topics_.Stats(), StatsJson());  // the last word: what was read in all
    publisher_->Stop(offline);
    // The listeners use the publisher and the publisher uses the journal, so they go in this
    // order.
    lines_.clear();
    publisher_.reset();
    journal_.reset();
}

std::string Gateway::StatsJson() {
    std::string s = "{\"time\":" + JsonString(IsoTime(clock_())) + ",\"modules\":{";
    // Spans all lines, not one: a comma is due before each module but the very first, even where a
    // new line begins.
    bool first = true;
    for (auto& l : lines_) {
        const auto& modules = l.poller->Line().modules;
        for (std::size_t i = 0; i < modules.size(); ++i) {
            const auto& st = l.poller->Stats(i);
            s += (first ? "" : ",") + JsonString(modules[i].name) + ":{\"readings\":" + std::to_string(st.readings) +
                 ",\"failures\":" + std::to_string(st.failures) + ",\"timeouts\":" + std::to_string(st.timeouts) +
                 ",\"online\":" + (st.online ? "true" : "false") + "}";
            first = false;
        }
    }
    const auto j = publisher_->Journalled();
    s += "},\"journal\":" + std::to_string(j.depth) + ",\"journal_bytes\":" + std::to_string(j.bytes) +
         ",\"dropped\":" + std::to_string(j.dropped) + ",\"connected\":" + (publisher_->Connected() ? "true" : "false") +
         "}";
    return s;
}

// Module names are unique over all lines, so the first match is the only one. A name that matches
// none is dropped without an answer.
void Gateway::onSet(const std::string& module, const std::string& payload) {
    for (auto& l : lines_) {
        const auto& modules = l.poller->Line().modules;
        for (std::size_t i = 0; i < modules.size(); ++i) {
            if (modules[i].name != module) continue;
            const std::string result = topics_.Result(module);
            const ParsedSet parsed = ParseSet(payload, modules[i]);
            if (!parsed.request) {
                log_("module " + module + ": a write was refused: " + parsed.error);
                publisher_->Send(result, ResultJson(clock_(), false, parsed.error, ""));
                return;
            }
            // The result may come after the gateway has gone, so the callback holds the flag
            // weakly and checks it before using `this`.
            const std::weak_ptr<bool> alive = alive_;
            l.poller->Write(i, *parsed.request,
                            [this, alive, result, module](bool ok, const std::string& error, const std::string& written) {
                                if (const auto a = alive.lock(); !a || !*a) return;
                                log_("module " + module + ": " + (ok ? "wrote " + written : "a write failed: " + error));
                                publisher_->Send(result, ResultJson(clock_(), ok, error, written));
                            });
            return;
        }
    }
}

}  // namespace tk52::gateway
