// The console's side of the device search: the click on Command1 and the
// handlers of the search's four events. The console core is its host and
// passes the window's controls on through SearchHost; everything else lives
// here, so it runs against a plain record in tests.
//
// Use from the console core:
//   load:     controller_ = std::make_unique<SearchController>(host, oComm, Timer1, &loop);
//             (after the core has connected the transactions' handlers to
//             oComm's OnComm and Timer1's Tick, so that those run first)
//   Command1: controller_->Command1_Click();
//   unload:   oComm->CloseComm(); controller_.reset();  (then the port object)
// Destroying the controller releases a running search, even from inside one
// of its events or between the parts of a step; the step under way then
// touches neither the controller nor the host again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tk52/loop/EventLoop.h"
#include "tk52/loop/Signal.h"
#include "tk52/protocol/Fields.h"
#include "tk52/protocol/Messages.h"
#include "tk52/search/cAutoComm.h"
#include "tk52/serial/cComm.h"

namespace tk52 {

// What the search needs of the main window.
class SearchHost {
  public:
    virtual ~SearchHost() = default;
    // Logs a line in the traffic monitor, whatever AllowMonitor says.
    virtual void AddMonitorLine(const Message& line) = 0;
    virtual void SetPendingCmd(std::int32_t code) = 0;
    virtual void SetCommand1Enabled(bool on) = 0;
    virtual void SetText(Field f, const std::string& text) = 0;  // CH1, just1, fhGPRSaddr := " "
    virtual void SetListIndex(Field f, int index) = 0;           // bt := 0
    // ComboPort: the port list ("COM1", "COM12", ...).
    virtual int ComboPortCount() const = 0;
    virtual std::string ComboPortText(int i) const = 0;
    virtual void SetComboPortIndex(int i) = 0;
    // Combt: the rate list ("300" ... "115200").
    virtual int CombtCount() const = 0;
    virtual std::string CombtText(int i) const = 0;
    virtual void SetCombtIndex(int i) = 0;
    // At the start of every attempt: its port and rate, and how far the
    // search has come, from 0 (the first attempt) towards 1 (all 16 ports).
    virtual void ShowProgress(std::int32_t port, std::int32_t rate, double done) {
        (void)port, (void)rate, (void)done;
    }
    // Once a search is over, after Command1 is enabled again; `found`: a
    // module answered, and its port and rate are selected.
    virtual void SearchEnded(bool found) { (void)found; }
};

class SearchController {
  public:
    // The probe: station 0, function 03, register 0, five registers.
    static constexpr const char* kProbeText = "00 03 00 00 00 05";

    // `comm` is the window's port object, `timer1` its reply timer, both
    // borrowed by each search. `loop` is the event loop the search steps
    // post their later parts to (the window's own; it must outlive the
    // controller); without one a step runs whole at once. Creates an idle,
    // unbound search.
    SearchController(SearchHost& host, std::shared_ptr<cComm> comm, std::shared_ptr<Timer> timer1,
                     EventLoop* loop = nullptr);
    // Releases a running search safely, even from inside one of its events.
    ~SearchController();
    SearchController(const SearchController&) = delete;
    SearchController& operator=(const SearchController&) = delete;

    // Starts a fresh search, releasing the earlier one.
    void Command1_Click();
    // The current search; empty once a search has ended.
    std::shared_ptr<cAutoComm> oAC() const { return oAC_; }
    // True from the click until the search has ended.
    bool Searching() const {
        return oAC_ != nullptr && oAC_->DetectState() != cAutoComm::DETECT_IDLE;
    }

    // The probe frame: its text converted to bytes, then its CRC, low byte
    // first: 00 03 00 00 00 05 84 18.
    static ByteArray ProbeFrame();

  private:
    void Replace(std::shared_ptr<cAutoComm> next);
    void oAC_RecvData(cAutoComm& ac, ByteArray& outData, bool& isContinue);
    void oAC_StartDetect(const cAutoComm& ac, std::int32_t CurCommPort, std::int32_t CurBaudrate);
    void oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate, bool isOK);
    void oAC_AllOK();

    SearchHost& host_;
    std::weak_ptr<cComm> comm_;  // borrowed: the window owns both
    std::weak_ptr<Timer> timer1_;
    EventLoop* loop_;
    std::shared_ptr<cAutoComm> oAC_;
    bool answered_ = false;  // by the current search
    Connection recvConn_, startConn_, endConn_, allOkConn_;
    // False once the controller is gone: a handler whose host call closed the
    // window stops there.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Reads a list entry's text as a number, as the rate list is read: leading
// spaces, then a decimal number (its leading part; "9600 bps" reads 9600).
// Empty when the text does not start with one.
std::optional<double> ReadListNumber(const std::string& text);

}  // namespace tk52
