// Rigs for the device search, each with the monitor lines and the tick count
// (ms) each was logged at:
//  - ConsoleRig: the console core as the window runs it (port object, both
//    timers, transactions, search), hosted without a window;
//  - FakeWindow: SearchController alone on a stand-in host, with the port
//    object, its poll timer and Timer1, and handlers that count what the
//    window would have decoded meanwhile; for the controller's own tests.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/EventLoop.h"
#include "tk52/loop/SettingsStore.h"
#include "tk52/protocol/Registers.h"
#include "tk52/search/SearchController.h"
#include "tk52/serial/cComm.h"
#include "tk52/test/HostRecord.h"

namespace tk52::test {

inline const std::vector<std::string> kCombtItems = {"300",   "600",   "1200",  "2400",
                                                     "4800",  "9600",  "19200", "38400",
                                                     "43000", "56000", "57600", "115200"};

struct Line {
    std::uint64_t at;
    std::string text;
    bool operator==(const Line&) const = default;
    friend void PrintTo(const Line& l, std::ostream* os) { *os << l.at << " ms: " << l.text; }
};

inline std::string StartLine(int port, int rate) {
    return "开始检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate);
}
inline std::string EndLine(int port, int rate, bool ok) {
    return "完成检测: COM-" + std::to_string(port) + ", 波特率 = " + std::to_string(rate) + ", " +
           (ok ? "通讯正常" : "通讯超时");
}

// The search's rates in order, and how long an attempt at each waits for
// the answer when nothing comes (56000 is not in the port object's baud
// table: its attempt ends at once).
struct RateWait {
    int rate;
    std::uint64_t waitMs;
};
inline const std::vector<RateWait> kRateWaits = {
    {300, 1200},  {600, 600},   {1200, 300}, {2400, 150},  {4800, 100},  {9600, 100},
    {19200, 100}, {38400, 100}, {56000, 0},  {57600, 100}, {115200, 100}};

// Appends the lines of `port`'s attempts at the rates before `upTo` (all
// rates when 0) with nothing answering, the first starting at `t`; `t` ends
// at the instant of the next attempt.
inline void AppendSilentAttempts(std::vector<Line>& lines, int port, std::uint64_t& t,
                                 int upTo = 0) {
    for (const RateWait& rw : kRateWaits) {
        if (rw.rate == upTo) return;
        lines.push_back({t, StartLine(port, rw.rate)});
        t += rw.waitMs;
        lines.push_back({t, EndLine(port, rw.rate, false)});
        t += 10;
    }
}
// Appends the one attempt of a port that does not open.
inline void AppendAbsentPort(std::vector<Line>& lines, int port, std::uint64_t& t) {
    lines.push_back({t, StartLine(port, 300)});
    lines.push_back({t, EndLine(port, 300, false)});
    t += 10;
}

class FakeWindow : public SearchHost {
  public:
    FakeWindow(EventLoop& loop, SerialLibrary& lib, std::vector<std::string> ports)
        : loop_(loop),
          timerPCComm(loop.CreateTimer()),
          Timer1(loop.CreateTimer()),
          oComm(std::make_shared<cComm>(loop, lib)),
          comboPort(std::move(ports)),
          combt(kCombtItems) {
        Timer1->setInterval(300);
        // The window's own handlers, connected before any search's.
        timer1Conn_ = Timer1->Tick().connect([this] {
            Timer1->stop();
            if (pendingCmd != CMD_NONE) ++processReplies;
        });
        commConn_ = oComm->OnComm.connect([this] {
            if (pendingCmd == CMD_NONE) return;
            Timer1->stop();
            Timer1->start();
        });
        oComm->InitObject(*timerPCComm);
        if (!comboPort.empty()) comboIndex = 0;
        combtIndex = 0;
        search = std::make_unique<SearchController>(*this, oComm, Timer1, &loop);
    }
    ~FakeWindow() override {
        // The window's unload: the port closes, then the search goes, then the port object.
        oComm->CloseComm();
        search.reset();
    }

    void AddMonitorLine(const std::string& line) override {
        lines.push_back({loop_.GetTickCount(), line});
        // A copy: the hook may close (destroy) this window.
        if (auto hook = onLine) hook(line);
    }
    void SetPendingCmd(std::int32_t code) override { pendingCmd = code; }
    void SetCommand1Enabled(bool on) override { command1Enabled = on; }
    void SetText(Field f, const std::string& text) override { texts[f] = text; }
    void SetListIndex(Field f, int index) override { lists[f] = index; }
    int ComboPortCount() const override { return static_cast<int>(comboPort.size()); }
    std::string ComboPortText(int i) const override {
        return comboPort.at(static_cast<std::size_t>(i));
    }
    void SetComboPortIndex(int i) override { comboIndex = i; }
    int CombtCount() const override { return static_cast<int>(combt.size()); }
    std::string CombtText(int i) const override { return combt.at(static_cast<std::size_t>(i)); }
    void SetCombtIndex(int i) override { combtIndex = i; }

    std::string ComboPortSelected() const {
        return comboIndex < 0 ? "" : comboPort.at(static_cast<std::size_t>(comboIndex));
    }
    std::string CombtSelected() const {
        return combtIndex < 0 ? "" : combt.at(static_cast<std::size_t>(combtIndex));
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& l : lines) out.push_back(l.text);
        return out;
    }

  private:
    EventLoop& loop_;

  public:
    // Declared in the order of creation; released in reverse.
    std::unique_ptr<Timer> timerPCComm;
    std::shared_ptr<Timer> Timer1;
    std::shared_ptr<cComm> oComm;

    std::vector<Line> lines;
    std::function<void(const std::string&)> onLine;
    std::int32_t pendingCmd = CMD_WRITE;
    bool command1Enabled = true;
    int processReplies = 0;
    std::map<Field, std::string> texts;
    std::map<Field, int> lists;
    std::vector<std::string> comboPort;
    int comboIndex = -1;
    std::vector<std::string> combt;
    int combtIndex = -1;

  private:
    Connection timer1Conn_, commConn_;

  public:
    std::unique_ptr<SearchController> search;
};

// The console core with a host that stamps its monitor lines. The port list
// is the one given (as if those ports had opened at the load), its first
// entry selected, and the rate list at "300".
class ConsoleRig {
  public:
    ConsoleRig(EventLoop& loop, SerialLibrary& lib, const std::vector<std::string>& ports)
        : host_(loop, lines), core_(loop, lib, settings_, host_) {
        core_.Load();
        std::vector<PortEntry> entries;
        for (const std::string& p : ports) entries.push_back({p, ""});
        host_.SetPortEntries(entries);
        host_.SetPanelIndex(PanelList::ComboPort, 0);
        host_.SetPanelIndex(PanelList::Combt, 0);
        search = core_.Search();
        Timer1 = &core_.Timer1();
    }

    void SetCombtIndex(int i) { host_.SetPanelIndex(PanelList::Combt, i); }
    std::string ComboPortSelected() const { return host_.Selected(PanelList::ComboPort); }
    std::string CombtSelected() const { return host_.Selected(PanelList::Combt); }
    bool Command1Enabled() const { return host_.Enabled("Command1"); }
    ConsoleCore& Core() { return core_; }
    HostRecord& Host() { return host_; }

    std::vector<Line> lines;
    SearchController* search = nullptr;
    Timer* Timer1 = nullptr;

  private:
    class StampingHost : public HostRecord {
      public:
        StampingHost(EventLoop& loop, std::vector<Line>& lines) : loop_(loop), lines_(lines) {}
        void AddMonitorLine(const std::string& line) override {
            HostRecord::AddMonitorLine(line);
            lines_.push_back({loop_.GetTickCount(), line});
        }

      private:
        EventLoop& loop_;
        std::vector<Line>& lines_;
    };

    MemorySettingsStore settings_;
    StampingHost host_;
    ConsoleCore core_;
};

}  // namespace tk52::test
