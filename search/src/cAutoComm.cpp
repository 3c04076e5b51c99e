#include "tk52/search/cAutoComm.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tk52 {

std::shared_ptr<cAutoComm> cAutoComm::Create(EventLoop* loop) {
    return std::make_shared<cAutoComm>(Key{}, loop);
}

cAutoComm::cAutoComm(Key, EventLoop* loop) : loop_(loop) {
    // Every rate the module runs at, lowest first.
    for (const ModuleRate& r : kModuleRates) BaudList_.push_back(r.rate);
}

cAutoComm::~cAutoComm() = default;

std::int32_t cAutoComm::Baudrate() const {
    if (BaudIndex_ < 0 || BaudIndex_ > LastBaudIndex()) return 0;
    return BaudList_[static_cast<std::size_t>(BaudIndex_)];
}

int cAutoComm::ReplyWaitMs(std::size_t frameBytes, std::int32_t rate) {
    if (rate <= 0) return kMinReplyWaitMs;
    const double ms = static_cast<double>(frameBytes) * 10.0 / rate * 4.5 * 1000.0;
    const double rounded = std::round(ms);
    if (rounded < kMinReplyWaitMs) return kMinReplyWaitMs;
    if (rounded > 1e9) return 1000000000;
    return static_cast<int>(rounded);
}

int cAutoComm::FrameWaitMs(std::int32_t rate) {
    const int answerMs =
        rate > 0 ? static_cast<int>(std::ceil(kAnswerBytes * 10 * 1000.0 / rate)) : 0;
    return cComm::kSilenceMs + answerMs + kFrameMarginMs;
}

void cAutoComm::InitComm(std::shared_ptr<cComm> oFrmComm, std::shared_ptr<Timer> oFrmTimer,
                         const ByteArray& arrSendBuff) {
    if (released_) return;
    if (oFrmComm) oFrmComm->CloseComm();
    if (oFrmTimer) {
        oFrmTimer->stop();
        oFrmTimer->setInterval(kStartIntervalMs);
    }

    onCommConn_.disconnect();
    onReceiveConn_.disconnect();
    tickConn_.disconnect();
    if (oFrmComm) onCommConn_ = oFrmComm->OnComm.connect([this] { oComm_OnComm(); });
    if (oFrmComm) onReceiveConn_ = oFrmComm->OnReceive.connect([this] { oComm_OnReceive(); });
    if (oFrmTimer) tickConn_ = oFrmTimer->Tick().connect([this] { oTimer_Timer(); });
    oComm_ = oFrmComm;
    oTimer_ = oFrmTimer;

    SendBuff_ = arrSendBuff;
    DetectState_ = DETECT_IDLE;
    PortNo_ = 0;
    BaudIndex_ = -1;
}

void cAutoComm::StartAutoDetect() {
    if (released_) return;
    ++run_;
    DetectState_ = DETECT_NEXT;
    PortNo_ = 0;
    BaudIndex_ = -1;
    if (auto timer = oTimer_.lock()) timer->start();
}

void cAutoComm::Release() {
    if (released_) return;
    released_ = true;
    ++run_;
    onCommConn_.disconnect();
    onReceiveConn_.disconnect();
    tickConn_.disconnect();
    oComm_.reset();
    oTimer_.reset();
}

void cAutoComm::Later(void (cAutoComm::*part)()) {
    if (loop_ == nullptr) {
        (this->*part)();
        return;
    }
    loop_->Post([weak = weak_from_this(), run = run_, part] {
        const std::shared_ptr<cAutoComm> self = weak.lock();
        if (!self || self->released_ || self->run_ != run) return;
        ((*self).*part)();
    });
}

// Frame complete. Only an attempt that is waiting takes it: since every open
// starts with nothing received, the frame arrived during that attempt. A
// frame whose CRC does not check is line noise, not an answer: it is dropped
// and the attempt goes on to its end.
void cAutoComm::oComm_OnComm() {
    if (released_) return;
    if (DetectState_ != DETECT_WAIT_REPLY && DetectState_ != DETECT_WAIT_FRAME) return;
    const auto comm = oComm_.lock();
    if (!comm) return;
    if (!CheckCRC(comm->GetRecvBuff(), static_cast<std::int16_t>(comm->DataLen()))) {
        comm->GetData();
        return;
    }
    answered();
}

// The bytes so far already make a whole frame whose CRC holds: the answer
// is in, and the attempt ends without waiting for the silence after it.
void cAutoComm::oComm_OnReceive() {
    if (released_) return;
    if (DetectState_ != DETECT_WAIT_REPLY && DetectState_ != DETECT_WAIT_FRAME) return;
    if (HoldsAnswer()) answered();
}

bool cAutoComm::HoldsAnswer() const {
    const auto comm = oComm_.lock();
    return comm && comm->DataLen() >= 3 &&
           CheckCRC(comm->GetRecvBuff(), static_cast<std::int16_t>(comm->DataLen()));
}

void cAutoComm::answered() {
    const auto timer = oTimer_.lock();
    if (!timer) return;
    timer->stop();
    timer->setInterval(kTakeAnswerMs);
    timer->start();
    DetectState_ = DETECT_GOT_REPLY;
}

void cAutoComm::oTimer_Timer() {
    if (released_) return;
    // The owner may release us inside any event we raise; we stay alive
    // until this step returns, and check `released_` after each.
    const std::shared_ptr<cAutoComm> guard = shared_from_this();
    if (const auto timer = oTimer_.lock()) timer->stop();
    if (oComm_.expired()) return;
    switch (DetectState_) {
        case DETECT_NEXT:
            StepNext();
            break;
        case DETECT_WAIT_REPLY:
        case DETECT_WAIT_FRAME:
            StepWaitExpired();
            break;
        case DETECT_GOT_REPLY:
            StepGotReply();
            break;
        default:
            break;  // idle: the timer stays stopped
    }
}

// The borrowed objects are looked up afresh after every event raised and in
// every part of a step, and no strong reference to them is held across
// either: the owner may release them meanwhile.

void cAutoComm::StepNext() {
    if (BaudIndex_ != LastBaudIndex() && PortNo_ != 0 && SetsLineRate()) {
        ++BaudIndex_;  // next rate, same port
    } else {
        ++PortNo_;  // first rate of the next port
        BaudIndex_ = 0;
        if (PortNo_ > kLastPort) {
            AllOK.raise();  // over, with the timer stopped; nothing may follow
            return;
        }
        if (!SetsLineRate()) {
            // Every rate would reach the module at the server's: one attempt.
            const auto fixed = std::find(BaudList_.begin(), BaudList_.end(), kFixedLineRate);
            if (fixed != BaudList_.end())
                BaudIndex_ = static_cast<std::int32_t>(fixed - BaudList_.begin());
        }
    }

    std::int32_t port = PortNo_;
    std::int32_t rate = Baudrate();
    StartDetect.raise(port, rate);
    if (released_) return;

    if (const auto comm = oComm_.lock()) comm->CloseComm();
    Later(&cAutoComm::OpenAndSend);
}

void cAutoComm::OpenAndSend() {
    bool opened = false;
    bool rateRefused = false;
    if (const auto comm = oComm_.lock()) {
        // One stop bit, no parity.
        rateRefused = comm->OpenComm(PortNo_, Baudrate(), 0, 0) == cComm::kRateNotInTable;
        opened = comm->PortOpen();
        if (opened) comm->SendData(SendBuff_);
    } else {
        return;
    }
    if (released_) return;

    if (opened) {
        Later(&cAutoComm::AwaitReply);
        return;
    }

    // Not opened at this rate. A rate the port object does not know skips
    // only itself; a port that failed to open skips its other rates.
    std::int32_t port = PortNo_;
    std::int32_t rate = Baudrate();
    bool ok = false;
    EndDetect.raise(port, rate, ok);
    if (released_) return;
    if (!rateRefused) BaudIndex_ = LastBaudIndex();
    if (const auto timer = oTimer_.lock()) {
        timer->setInterval(kStepIntervalMs);
        timer->start();
    }
    DetectState_ = DETECT_NEXT;
}

void cAutoComm::AwaitReply() {
    DetectState_ = DETECT_WAIT_REPLY;
    if (const auto timer = oTimer_.lock()) {
        // Across a network the round trip comes on top.
        const auto comm = oComm_.lock();
        timer->setInterval(ReplyWaitMs(SendBuff_.size(), Baudrate()) +
                           (comm ? comm->ReplyAllowanceMs() : 0));
        timer->start();
    }
    // An answer that came whole after the probe, before this part (the port
    // opened with nothing held), is this attempt's.
    if (HoldsAnswer()) answered();
}

bool cAutoComm::SetsLineRate() const {
    const auto comm = oComm_.lock();
    return !comm || PortNo_ == 0 || comm->SetsLineRate(PortNo_);
}

void cAutoComm::StepWaitExpired() {
    // An answer is arriving: it belongs to this attempt, so the attempt waits
    // for it to complete. An attempt that has received nothing ends on time.
    if (DetectState_ == DETECT_WAIT_REPLY) {
        const auto comm = oComm_.lock();
        const auto timer = oTimer_.lock();
        if (comm && timer && comm->DataLen() > 0) {
            DetectState_ = DETECT_WAIT_FRAME;
            timer->setInterval(FrameWaitMs(Baudrate()));
            timer->start();
            return;
        }
    }
    if (const auto comm = oComm_.lock()) comm->CloseComm();
    if (const auto timer = oTimer_.lock()) {
        timer->setInterval(kStepIntervalMs);
        timer->start();
    }
    DetectState_ = DETECT_NEXT;
    std::int32_t port = PortNo_;
    std::int32_t rate = Baudrate();
    bool ok = false;
    EndDetect.raise(port, rate, ok);
}

void cAutoComm::StepGotReply() {
    if (const auto comm = oComm_.lock()) {
        ReplyData_ = comm->GetData();
        ContinueFlag_ = false;
        comm->CloseComm();
    } else {
        return;
    }
    RecvData.raise(ReplyData_, ContinueFlag_);
    if (released_) return;

    std::int32_t port = PortNo_;
    std::int32_t rate = Baudrate();
    bool ok = true;
    EndDetect.raise(port, rate, ok);
    if (released_) return;

    if (!ContinueFlag_) {
        // The step timer is left at the first attempt's interval, as after
        // every search that found a module.
        if (const auto timer = oTimer_.lock()) timer->setInterval(kStartIntervalMs);
        AllOK.raise();  // over, with the timer stopped; nothing may follow
        return;
    }
    if (const auto timer = oTimer_.lock()) {
        timer->setInterval(kStepIntervalMs);
        timer->start();
    }
    DetectState_ = DETECT_NEXT;  // next rate of the same port
}

}  // namespace tk52
