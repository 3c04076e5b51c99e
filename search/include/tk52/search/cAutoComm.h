// The device search: probes ports 1 to 16 at the rates of BaudList until a
// module answers the probe frame. A port whose line rate the console cannot
// set (a raw TCP port: the server keeps the line's settings) is probed once,
// at kFixedLineRate, the rate the console then assumes for it.
//
// It owns neither a port nor a timer: it borrows the main window's port
// object and its reply timer Timer1, and runs as a state machine driven by
// that timer's ticks and by the port object's frame-complete event OnComm.
// Progress is reported by four events (in this order): RecvData, StartDetect,
// EndDetect and AllOK.
//
// Lifetime: always owned by a shared_ptr (Create). The port object and the
// timer are only borrowed (held weakly): the search never keeps them alive.
// The owner may release the search at any moment, even inside its own AllOK
// or between the parts of a step: Release() disconnects it from the timer and
// the port object, and a step under way returns at once after the event in
// which that happened, touching neither the port object, the timer nor its
// listeners again, and its later parts do nothing. A step keeps the search
// itself alive until it returns.
//
// A step that closes the port before opening it at the next rate, and sends
// before arming the reply wait, leaves what comes next for after the events
// pending then (posted to the event loop), so that the window stays
// responsive and the port's own events of the close have been handled.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tk52/loop/EventLoop.h"
#include "tk52/loop/Signal.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/ListTexts.h"
#include "tk52/serial/cComm.h"

namespace tk52 {

class cAutoComm : public std::enable_shared_from_this<cAutoComm> {
    struct Key {
        explicit Key() = default;
    };

  public:
    // DetectState values.
    static constexpr std::int32_t DETECT_IDLE = 0;        // nothing pending; a tick does nothing
    static constexpr std::int32_t DETECT_NEXT = 1;        // the next attempt at the next tick
    static constexpr std::int32_t DETECT_WAIT_REPLY = 2;  // probe written, reply wait running
    static constexpr std::int32_t DETECT_GOT_REPLY =
        3;  // an answer completed; taken at the next tick
    // The reply wait ran out while an answer was arriving: waiting, bounded
    // by FrameWaitMs, for it to complete.
    static constexpr std::int32_t DETECT_WAIT_FRAME = 4;

    static constexpr std::int32_t kLastPort = 16;  // ports 1 to 16 are probed
    static constexpr int kStartIntervalMs = 300;   // first attempt; left after a module was found
    static constexpr int kTakeAnswerMs = 1;        // from a whole, valid answer to its taking
    static constexpr int kStepIntervalMs = 10;     // between two attempts
    static constexpr int kMinReplyWaitMs = 100;
    // Beyond the silence and a full answer's time, what an attempt whose
    // answer is arriving gives it to complete.
    static constexpr int kFrameMarginMs = 150;
    // A full answer to the probe: address, function, byte count, five
    // registers, CRC.
    static constexpr int kAnswerBytes = 15;
    // The one attempt on a port whose rate the console cannot set.
    static constexpr std::int32_t kFixedLineRate = 9600;

    // `loop` is the event loop the steps post their later parts to; it must
    // outlive the search. Without one (nullptr) a step runs whole at once.
    static std::shared_ptr<cAutoComm> Create(EventLoop* loop);

    cAutoComm(Key, EventLoop* loop);
    ~cAutoComm();
    cAutoComm(const cAutoComm&) = delete;
    cAutoComm& operator=(const cAutoComm&) = delete;

    // Binds the search: closes the port object, stops the timer at 300 ms,
    // listens to both, keeps a copy of the probe frame. State IDLE, port 0,
    // BaudIndex -1. A missing port object or timer skips its steps. Both are
    // borrowed: their owner keeps them alive as long as it needs them.
    void InitComm(std::shared_ptr<cComm> oFrmComm, std::shared_ptr<Timer> oFrmTimer,
                  const ByteArray& arrSendBuff);
    // State NEXT, port 0, BaudIndex -1, timer started: first attempt 300 ms later.
    void StartAutoDetect();

    // Port number of the current attempt (0 before the first, 17 after the last).
    std::int32_t ComPort() const { return PortNo_; }
    // BaudList entry at BaudIndex: the rate of the current attempt; 0 while
    // BaudIndex points at no entry (before the first attempt).
    std::int32_t Baudrate() const;

    // Disconnects from the timer and the port object and drops them; the
    // search gets no further events and a step under way stops. Idempotent.
    void Release();

    std::int32_t DetectState() const { return DetectState_; }
    std::int32_t BaudIndex() const { return BaudIndex_; }
    const std::vector<std::int32_t>& BaudList() const { return BaudList_; }

    // Reply wait of an attempt: (bytes x 10) / rate x 4.5 s, rounded to the
    // millisecond, at least 100 ms. 1200 ms at 300 bit/s for the 8-byte probe.
    // An attempt on a network port waits the port's reply allowance longer.
    static int ReplyWaitMs(std::size_t frameBytes, std::int32_t rate);
    // How much longer an attempt waits when its reply wait runs out while the
    // port object holds bytes of an answer not yet complete: the silence that
    // ends a frame, a full answer's time at `rate` and kFrameMarginMs.
    // 750 ms at 300 bit/s, 266 ms at 9600.
    static int FrameWaitMs(std::int32_t rate);

    // Events, in their declared order.
    // An answer was taken: outData its bytes; a listener sets isContinue
    // (false on entry) to go on searching.
    Signal<ByteArray, bool> RecvData;
    // An attempt starts: port number, rate.
    Signal<std::int32_t, std::int32_t> StartDetect;
    // An attempt ended: port number, rate, answered.
    Signal<std::int32_t, std::int32_t, bool> EndDetect;
    // The search is over, found or not. Raised once, as the last thing a tick does.
    Signal<> AllOK;

  private:
    void oComm_OnComm();
    // The port object took bytes: a whole, valid frame ends the attempt now.
    void oComm_OnReceive();
    // An answer has come: it is taken at the next tick.
    void answered();
    // The port object holds a whole frame whose CRC checks.
    bool HoldsAnswer() const;
    void oTimer_Timer();

    void StepNext();
    // The later parts of StepNext: open at the attempt's rate and send the
    // probe; then wait for the reply.
    void OpenAndSend();
    void AwaitReply();
    void StepWaitExpired();
    void StepGotReply();
    // Runs `part` of the step under way after the events pending now; not
    // when the search was released or started again meanwhile.
    void Later(void (cAutoComm::*part)());
    // Whether opening the current port sets its line's rate.
    bool SetsLineRate() const;
    std::int32_t LastBaudIndex() const { return static_cast<std::int32_t>(BaudList_.size()) - 1; }

    EventLoop* loop_;
    // Counts the starts and the release: a later part of an earlier one does nothing.
    std::uint64_t run_ = 0;

    std::int32_t DetectState_ = DETECT_IDLE;
    std::vector<std::int32_t> BaudList_;
    std::int32_t PortNo_ = 0;
    std::int32_t BaudIndex_ = 0;
    ByteArray SendBuff_;
    ByteArray ReplyData_;
    bool ContinueFlag_ = false;
    std::weak_ptr<cComm> oComm_;
    std::weak_ptr<Timer> oTimer_;

    Connection onCommConn_, onReceiveConn_;
    Connection tickConn_;
    bool released_ = false;
};

}  // namespace tk52
