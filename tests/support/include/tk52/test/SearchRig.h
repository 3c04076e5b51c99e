// The rig for the device search: the console core as the window runs it
// (port object, both timers, transactions, search), hosted without a window,
// with the monitor lines and the tick count (ms) each was logged at.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/EventLoop.h"
#include "tk52/loop/SettingsStore.h"
#include "tk52/protocol/Registers.h"
#include "tk52/search/SearchController.h"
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

// The console core with a host that stamps its monitor lines. The port list
// is the one given (as if those ports had opened at the load), its first
// entry selected, and the rate list at "300". `onLine`, when set, hears each
// monitor line after it was stamped; it may unload the core (as closing the
// window does), but must not destroy the rig.
class ConsoleRig {
  public:
    ConsoleRig(EventLoop& loop, SerialLibrary& lib, const std::vector<std::string>& ports)
        : host_(loop, lines, onLine), core_(loop, lib, settings_, host_) {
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
    std::function<void(const std::string&)> onLine;
    SearchController* search = nullptr;
    Timer* Timer1 = nullptr;

  private:
    class StampingHost : public HostRecord {
      public:
        StampingHost(EventLoop& loop, std::vector<Line>& lines,
                     const std::function<void(const std::string&)>& onLine)
            : loop_(loop), lines_(lines), onLine_(onLine) {}
        void AddMonitorLine(const std::string& line) override {
            HostRecord::AddMonitorLine(line);
            lines_.push_back({loop_.GetTickCount(), line});
            // A copy: the hook may replace itself.
            if (auto hook = onLine_) hook(line);
        }

      private:
        EventLoop& loop_;
        std::vector<Line>& lines_;
        const std::function<void(const std::string&)>& onLine_;
    };

    MemorySettingsStore settings_;
    StampingHost host_;
    ConsoleCore core_;
};

}  // namespace tk52::test
