// The console core: everything the console does between its controls and the
// serial line, with no window of its own.
//
// Owns: the search's step timer Timer1 (300 ms, one-shot) and the port
// object's silence timer, both made with the core; from Load to Unload the
// port object (cComm, which opens and closes the port and receives for the
// device search alone), the request/reply client that carries every command
// of the open port, the transactions on it and the device search. Received
// bytes are taken when the library says they are there: nothing polls.
// It also keeps the port panel: the port list, the open and close clicks, the
// saved port and rate and the locking of the line settings; and continuous
// reading with the live readings it gathers (history and CSV log).
//
// The host (the window, a tool, a test) shows what the core says through
// ConsoleHost, and passes the operator's clicks in: RunCommand for every row
// of CommandTable(), OpenPortClick, ClosePortClick and SearchClick.
//
// Inside the core's work (a click, a timer tick, a port event) the host may
// be called back at any moment, and the window's message box may run further
// events of the loop in between; the host may call Unload from inside any of
// them, but must not destroy the core there.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tk52/core/Client.h"
#include "tk52/core/ContinuousReading.h"
#include "tk52/live/LiveReadings.h"
#include "tk52/loop/EventLoop.h"
#include "tk52/loop/SettingsStore.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/protocol/Messages.h"
#include "tk52/protocol/Transactions.h"
#include "tk52/search/SearchController.h"
#include "tk52/serial/SerialLibrary.h"
#include "tk52/serial/cComm.h"

namespace tk52 {

// The lists of the port panel.
enum class PanelList {
    ComboPort,  // the ports, "COM1", "COM12", ...
    Combt,      // the rates, "300" ... "115200"
    StopBit,    // 0 one, 1 two
    Parity,     // 0 none, 1 odd, 2 even
};

// One entry of the port list: its text ("COM3") and the device behind it
// ("/dev/ttyUSB0"; empty when the serial library names none).
struct PortEntry {
    std::string text;
    std::string device;
    bool operator==(const PortEntry&) const = default;
};

// What the core needs of its host: the display fields (as the transactions
// read and write them), the traffic monitor and message boxes (what the core
// says, as messages for the host to put into words) and the port panel.
class ConsoleHost : public DisplayFields, public MessageSink {
  public:
    // Replaces the entries of the port list; it is left without a selection.
    virtual void SetPortEntries(const std::vector<PortEntry>& entries) = 0;
    virtual int PanelCount(PanelList list) const = 0;
    // The text of entry `i`; "" when there is none.
    virtual std::string PanelText(PanelList list, int i) const = 0;
    // The selected entry, -1 for none.
    virtual int PanelIndex(PanelList list) const = 0;
    // Selects entry `i`; -1, or an index outside the list, clears the selection.
    virtual void SetPanelIndex(PanelList list, int i) = 0;

    // Enables or disables the control named `control`: a list or button of
    // the port panel ("ComboPort", "cmdOpenPort", "Command1", ...) or a
    // command button of CommandTable().
    virtual void SetEnabled(std::string_view control, bool on) = 0;

    // While a search runs, at the start of every attempt: its port and rate,
    // and how far the search has come, from 0 towards 1.
    virtual void ShowSearchProgress(std::int32_t port, std::int32_t rate, double done) {
        (void)port, (void)rate, (void)done;
    }
    // A search is over; `found`: a module answered, and its port, rate and
    // station are selected.
    virtual void SearchEnded(bool found) { (void)found; }
};

class ConsoleCore {
  public:
    static constexpr int kTimer1IntervalMs = 300;
    // Keys of the saved port and rate: the decimal text of a list position.
    static constexpr const char* kKeyComPort = "Config/ComPort";
    static constexpr const char* kKeyBaudrate = "Config/Baudrate";
    // The rate chosen when none is saved: a new module's, and the one that
    // "复位通信参数" puts a module back to.
    static constexpr int kFactoryRate = 9600;

    // The loop, the library, the settings and the host must outlive the core.
    ConsoleCore(EventLoop& loop, SerialLibrary& lib, SettingsStore& settings, ConsoleHost& host);
    ~ConsoleCore();  // unloads
    ConsoleCore(const ConsoleCore&) = delete;
    ConsoleCore& operator=(const ConsoleCore&) = delete;

    // The load: the port object (the silence timer lent to it), the transactions
    // with the monitor on, the idle search; the first stop bits and parity;
    // the port list (or the warning NoPort when no port opens) with
    // the saved port, and the saved rate (kFactoryRate when none is saved).
    // Once only.
    void Load();
    // Closes the port and releases the search, the transactions and the port
    // object. Once only; harmless before Load.
    void Unload();
    // True between Load and Unload.
    bool Loaded() const { return loaded_ && !unloaded_; }

    // The click of the command button `button`, a row of CommandTable(); any
    // other name throws std::invalid_argument. Does nothing outside Loaded(),
    // nor for a command that sends while a search runs (from SearchClick to
    // the search's end the host is told to disable those buttons). A command
    // that sends on a port whose network connection was lost opens the port
    // again first, as 打开 would (and says why when it does not open); the
    // connection is never made again by anything but such a click.
    void RunCommand(std::string_view button);

    // One transaction at a time: a command given by RunCommand while a
    // request awaits its reply waits, and goes out when that transaction
    // ends; a further one replaces the waiting one.
    // True while a request awaits its reply.
    bool TransactionBusy() const { return tx_ && tx_->Busy(); }
    // Raised when a transaction ends (answered, refused by the module, no
    // answer, failed write, abandoned by closing the port or a search), after
    // the waiting command, if any, went out. A listener may give the next
    // command from here; after SendFailed or Abandoned it should not, as the
    // port or the search stands in the way. Stays connected across Load.
    Signal<TransactionResult> TransactionEnded;

    // cmdOpenPort: opens the selected port at the selected rate, stop bits
    // and parity, saves the port and the rate, and locks the line settings
    // while the port is open. A port that does not open leaves them free and
    // says why in a message box: the port, its device and the reason
    // (OpenFailedMessage). Nothing happens without a
    // port or a rate.
    void OpenPortClick();
    // cmdClosePort: abandons the transaction under way (and the waiting
    // command), closes the port and frees the line settings.
    void ClosePortClick();
    // Command1: starts a device search (continuous reading stops first).
    void SearchClick();

    // 开始 of continuous reading, at the interval list's `intervalMs` (a lost
    // network connection opened again first, as for a command); with
    // the port closed it says PortNotOpen and does not start; while a
    // search runs its button is disabled and it does nothing. 停止 stops it;
    // so do closing the port, a search and the unload.
    void StartReadingClick(int intervalMs);
    void StopReadingClick();
    ContinuousReading& Continuous() { return continuous_; }
    // The readings of continuous reading, kept for the core's whole life.
    LiveReadings& Live() { return live_; }
    // The clock that stamps the readings; the system's unless set (tests
    // hand in one that follows virtual time).
    void SetWallClock(ContinuousReading::Clock clock) { wallClock_ = std::move(clock); }

    Timer& Timer1() { return *timer1_; }
    Timer& timerPCComm() { return *timerPCComm_; }
    // Whether sent and received frames are logged; on from the load.
    bool AllowMonitor() const { return tx_ && tx_->AllowMonitor; }
    // From Load to Unload; nullptr otherwise.
    cComm* Port() const { return comm_.get(); }
    Transactions* Tx() const { return tx_.get(); }
    // The request/reply client of the open port; from Load to Unload.
    Client* LineClient() const { return client_.get(); }
    SearchController* Search() const { return search_.get(); }
    // The host, as the transactions read and write its fields.
    ConsoleHost& Host() const { return host_; }

    // The message of a failed open of port `port`.
    Message OpenFailedMessage(std::int32_t port) const;
    // On the operator's click: a port whose network connection was lost is
    // closed and opened again at the panel's settings. False when it was lost
    // and did not open again (the panel then says why, as 打开 does).
    bool ReconnectIfLost();

  private:
    class SearchSide;

    void FillPortList();
    void SetButtonState();
    void SetLineSettingsEnabled(bool on);
    void SetSearchRunning(bool running);
    int ReadStoredIndex(const char* key, int count, int fallback) const;
    int RateIndex(int rate) const;

    EventLoop& loop_;
    SerialLibrary& lib_;
    SettingsStore& settings_;
    ConsoleHost& host_;

    std::shared_ptr<Timer> timer1_;
    std::unique_ptr<Timer> timerPCComm_;

    ContinuousReading::Clock wallClock_;
    LiveReadings live_;
    ContinuousReading continuous_;
    // The host's fields as the transactions write them, seen by continuous reading.
    ReadingFieldsTap fieldsTap_;

    std::shared_ptr<cComm> comm_;
    std::unique_ptr<Client> client_;
    std::unique_ptr<Transactions> tx_;
    std::unique_ptr<SearchSide> searchSide_;
    std::unique_ptr<SearchController> search_;
    Connection txEndedConn_;

    bool loaded_ = false;
    bool unloaded_ = false;
    bool searchRunning_ = false;
    bool settingsUnsavedSaid_ = false;  // the store failed to keep the port and rate, said once
};

// A stored list position as text: optional blanks around a decimal whole
// number with an optional sign. Anything else (empty, a fraction, letters, a
// value beyond 32 bits) gives nothing.
std::optional<int> ParseStoredIndex(std::string_view text);

// The number that follows "COM" in a port entry's text ("COM12" gives 12);
// nothing for any other text.
std::optional<int> PortNumberOf(std::string_view entry);

// A rate entry's text as a whole number of bit/s; nothing for any other text.
std::optional<int> RateOf(std::string_view entry);

}  // namespace tk52
