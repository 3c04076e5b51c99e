#include "tk52/core/ConsoleCore.h"

#include <chrono>
#include <limits>
#include <stdexcept>

#include "tk52/protocol/Registers.h"

namespace tk52 {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Decimal digits only, at least one, value within a 32-bit int.
std::optional<int> parseDigits(std::string_view digits, bool negative) {
    if (digits.empty()) return std::nullopt;
    long long v = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(v);
}

}  // namespace

std::optional<int> ParseStoredIndex(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    return parseDigits(text, negative);
}

std::optional<int> PortNumberOf(std::string_view entry) {
    if (entry.substr(0, 3) != "COM") return std::nullopt;
    return parseDigits(entry.substr(3), false);
}

std::optional<int> RateOf(std::string_view entry) {
    return parseDigits(entry, false);
}

// The search's view of the core: the host's fields and lists, the core's
// pending code and the panel's buttons.
class ConsoleCore::SearchSide final : public SearchHost {
  public:
    explicit SearchSide(ConsoleCore& core) : core_(core) {}

    void AddMonitorLine(const Message& line) override { core_.host_.Monitor(line); }
    void SetPendingCmd(std::int32_t code) override {
        if (core_.tx_) core_.tx_->SetPendingCmd(code);
        // The search takes the port object over: the client lets the port go.
        if (code == CMD_NONE && core_.client_) core_.client_->Detach();
    }
    void SetCommand1Enabled(bool on) override { core_.SetSearchRunning(!on); }
    void SetText(Field f, const std::string& text) override { core_.host_.SetText(f, text); }
    void SetListIndex(Field f, int index) override { core_.host_.SetListIndex(f, index); }
    int ComboPortCount() const override { return core_.host_.PanelCount(PanelList::ComboPort); }
    std::string ComboPortText(int i) const override {
        return core_.host_.PanelText(PanelList::ComboPort, i);
    }
    void SetComboPortIndex(int i) override { core_.host_.SetPanelIndex(PanelList::ComboPort, i); }
    int CombtCount() const override { return core_.host_.PanelCount(PanelList::Combt); }
    std::string CombtText(int i) const override {
        return core_.host_.PanelText(PanelList::Combt, i);
    }
    void SetCombtIndex(int i) override { core_.host_.SetPanelIndex(PanelList::Combt, i); }
    void ShowProgress(std::int32_t port, std::int32_t rate, double done) override {
        core_.host_.ShowSearchProgress(port, rate, done);
    }
    void SearchEnded(bool found) override { core_.host_.SearchEnded(found); }

  private:
    ConsoleCore& core_;
};

ConsoleCore::ConsoleCore(EventLoop& loop, SerialLibrary& lib, SettingsStore& settings,
                         ConsoleHost& host)
    : loop_(loop),
      lib_(lib),
      settings_(settings),
      host_(host),
      wallClock_([] {
          return std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
              .count();
      }),
      continuous_(loop, live_, [this] { return wallClock_(); }),
      fieldsTap_(host, continuous_) {
    timer1_ = loop_.CreateTimer();
    timer1_->setInterval(kTimer1IntervalMs);
    timer1_->setEnabled(false);
    timerPCComm_ = loop_.CreateTimer();
    timerPCComm_->setInterval(0);
    timerPCComm_->setEnabled(true);
}

ConsoleCore::~ConsoleCore() {
    Unload();
}

void ConsoleCore::Load() {
    if (loaded_) return;
    loaded_ = true;

    comm_ = std::make_shared<cComm>(loop_, lib_);
    client_ = std::make_unique<Client>(loop_, lib_);
    tx_ = std::make_unique<Transactions>(loop_, *client_, fieldsTap_, &host_);
    tx_->AllowMonitor = true;
    txEndedConn_ = tx_->Ended.connect([this](TransactionResult& r) { TransactionEnded.raise(r); });
    continuous_.Attach(tx_.get(), [this] { return comm_ && comm_->PortOpen(); }, &host_);
    searchSide_ = std::make_unique<SearchSide>(*this);
    search_ = std::make_unique<SearchController>(*searchSide_, comm_, timer1_, &loop_);

    host_.SetPanelIndex(PanelList::StopBit, 0);
    host_.SetPanelIndex(PanelList::Parity, 0);
    comm_->InitObject(*timerPCComm_);
    SetButtonState();
    FillPortList();
    host_.SetPanelIndex(PanelList::Combt, ReadStoredIndex(kKeyBaudrate,
                                                          host_.PanelCount(PanelList::Combt),
                                                          RateIndex(kFactoryRate)));
}

// The position of `rate` in the rate list; the first entry when it has none.
int ConsoleCore::RateIndex(int rate) const {
    const int count = host_.PanelCount(PanelList::Combt);
    for (int i = 0; i < count; ++i)
        if (RateOf(host_.PanelText(PanelList::Combt, i)) == rate) return i;
    return 0;
}

void ConsoleCore::Unload() {
    if (!loaded_ || unloaded_) return;
    unloaded_ = true;
    continuous_.Attach(nullptr, {}, nullptr);
    if (client_) client_->Detach();
    if (comm_) comm_->CloseComm();
    timerPCComm_->stop();
    search_.reset();
    searchSide_.reset();
    tx_.reset();
    client_.reset();
    comm_.reset();
}

// The openable ports, as "COM" and the number, each with its device; then the
// saved position.
void ConsoleCore::FillPortList() {
    std::vector<std::int32_t> ports;
    const std::int32_t count = comm_->GetComPortList(ports);
    if (count <= 0) {
        host_.Show(Message::Of(MessageKind::NoPort));
        return;
    }
    std::vector<PortEntry> entries;
    for (std::int32_t i = 0; i < count && i < static_cast<std::int32_t>(ports.size()); ++i) {
        const std::int32_t port = ports[static_cast<std::size_t>(i)];
        entries.push_back({"COM" + std::to_string(port), lib_.DevicePath(port)});
    }
    host_.SetPortEntries(entries);
    host_.SetPanelIndex(PanelList::ComboPort,
                        ReadStoredIndex(kKeyComPort, static_cast<int>(entries.size()), 0));
}

// The position stored under `key`: `fallback` when the key is missing; -1
// when the stored text is not a decimal number or names no position of a list
// of `count` entries.
int ConsoleCore::ReadStoredIndex(const char* key, int count, int fallback) const {
    const std::optional<std::string> stored = settings_.Value(key);
    if (!stored) return fallback;
    const std::optional<int> index = ParseStoredIndex(*stored);
    return index && *index >= 0 && *index < count ? *index : -1;
}

void ConsoleCore::RunCommand(std::string_view button) {
    const CommandRow* row = FindCommand(button);
    if (!row) throw std::invalid_argument("no command button named " + std::string(button));
    if (searchRunning_ && row->Sends()) return;  // its button is disabled meanwhile
    if (row->Sends() && !ReconnectIfLost()) return;
    if (tx_) tx_->RunCommand(button);
}

bool ConsoleCore::ReconnectIfLost() {
    if (!comm_ || !comm_->ConnectionLost() || TransactionBusy()) return true;
    // The line settings are locked while the port is open: the panel still
    // shows those it was opened with.
    if (client_) client_->Detach();
    comm_->CloseComm();
    timerPCComm_->stop();
    OpenPortClick();
    return comm_->PortOpen();
}

// ComboPort and cmdOpenPort while the port is closed, cmdClosePort while it is open.
void ConsoleCore::SetButtonState() {
    const bool open = comm_ && comm_->PortOpen();
    host_.SetEnabled("ComboPort", !open);
    host_.SetEnabled("cmdOpenPort", !open);
    host_.SetEnabled("cmdClosePort", open);
}

void ConsoleCore::SetLineSettingsEnabled(bool on) {
    host_.SetEnabled("Command1", on);
    host_.SetEnabled("Combt", on);
    host_.SetEnabled("StopBit", on);
    host_.SetEnabled("Parity", on);
}

// A running search opens and closes ports through the same port object: the
// panel's open and close buttons wait until it has ended, then show the
// port's state again.
// While a search runs no command goes out: none may take the search's answer
// or reach the module at whatever rate the search has the port open. The
// buttons that only change fields on screen stay usable.
void ConsoleCore::SetSearchRunning(bool running) {
    searchRunning_ = running;
    host_.SetEnabled("Command1", !running);
    host_.SetEnabled("cmdStartStop", !running);  // reading waits until the search is over
    for (const CommandRow& row : CommandTable())
        if (row.Sends()) host_.SetEnabled(row.button, !running);
    if (!running) {
        // The search closed the port: no frame of it is awaited any more.
        timerPCComm_->stop();
        SetButtonState();
    } else {
        if (client_) client_->Detach();
        host_.SetEnabled("cmdOpenPort", false);
        host_.SetEnabled("cmdClosePort", false);
    }
}

void ConsoleCore::OpenPortClick() {
    if (!comm_) return;
    const int portIndex = host_.PanelIndex(PanelList::ComboPort);
    const std::optional<int> port = PortNumberOf(host_.PanelText(PanelList::ComboPort, portIndex));
    if (portIndex < 0 || !port) return;
    // Without a rate there is nothing to open with.
    const int rateIndex = host_.PanelIndex(PanelList::Combt);
    const std::optional<int> rate = RateOf(host_.PanelText(PanelList::Combt, rateIndex));
    if (rateIndex < 0 || !rate) return;

    comm_->OpenComm(*port, *rate, host_.PanelIndex(PanelList::StopBit),
                    host_.PanelIndex(PanelList::Parity));
    // The client takes what comes in, when it comes: the port object
    // receives for the search alone.
    if (comm_->PortOpen()) {
        comm_->HandOver();
        client_->Attach(*port, *rate);
    }
    SetButtonState();
    const bool portKept = settings_.SetValue(kKeyComPort, std::to_string(portIndex));
    const bool rateKept = settings_.SetValue(kKeyBaudrate, std::to_string(rateIndex));
    if (!(portKept && rateKept) && !settingsUnsavedSaid_) {
        settingsUnsavedSaid_ = true;
        host_.Show(Message::Of(MessageKind::SettingsNotSaved));
    }
    // The line settings lock while the port is open. A port that did not
    // open leaves them free, so the operator can pick another rate.
    const bool opened = comm_->PortOpen();
    SetLineSettingsEnabled(!opened);
    if (!opened) host_.Show(OpenFailedMessage(*port));
}

// The port ("COM3"), its device when it has another name, and the reason.
Message ConsoleCore::OpenFailedMessage(std::int32_t port) const {
    const std::string name = "COM" + std::to_string(port);
    std::string device = lib_.DevicePath(port);
    if (device == name) device.clear();
    Message m = Message::Of(MessageKind::OpenFailed, name, device);
    if (comm_ && comm_->OpenFailureReason()) return std::move(m).Because(*comm_->OpenFailureReason());
    return m;
}

void ConsoleCore::ClosePortClick() {
    if (!comm_) return;
    continuous_.Stop();
    // No answer comes on a closed port: the transaction under way and the
    // command waiting for it end here, without a word.
    if (tx_) tx_->Abandon();
    if (client_) client_->Detach();
    comm_->CloseComm();
    timerPCComm_->stop();
    SetButtonState();
    SetLineSettingsEnabled(true);
}

void ConsoleCore::SearchClick() {
    continuous_.Stop();
    if (search_) search_->Command1_Click();
}

void ConsoleCore::StartReadingClick(int intervalMs) {
    if (!Loaded() || searchRunning_) return;
    if (!ReconnectIfLost()) return;
    if (!comm_->PortOpen()) {
        host_.Show(Message::Of(MessageKind::PortNotOpen));
        return;
    }
    continuous_.Start(intervalMs);
}

void ConsoleCore::StopReadingClick() {
    continuous_.Stop();
}

}  // namespace tk52
