// The console's one access to a serial port.
//
// Lists the ports that open, opens one with a rate, parity and stop bits,
// writes byte arrays and collects received bytes when the library says they
// are there (its ready-read notification), once the owner has lent it a
// timer (InitObject). A received frame ends by silence: once bytes have
// arrived and then more than SilenceMs (100 ms) pass without a further byte,
// the lent timer ticks, OnComm is raised and the owner takes the bytes with
// GetData(). Nothing wakes the object while no bytes are arriving.
//
// All port access goes through the eleven operations of SerialLibrary.
//
// Lifetime: the library must outlive the object. The lent timer should too;
// should it be destroyed first, the object stops using it. The object
// may be destroyed from inside its own OnReceive, OnComm or OnSend listener:
// the receipt, the silence tick and SendData touch nothing of the object
// after raising them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tk52/loop/EventLoop.h"
#include "tk52/loop/Signal.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/FramePort.h"
#include "tk52/serial/SerialLibrary.h"

namespace tk52 {

class cComm : public FramePort {
  public:
    static constexpr std::int32_t kReadBuffSize = 1024;
    static constexpr std::int32_t kRecvBuffSize = 20480;
    static constexpr std::int32_t kPortListSize = 100;
    static constexpr std::int32_t kSilenceMs = 100;
    // Reads of one ready-read notification at most: enough to fill the
    // receive buffer; a line that never stops cannot keep the thread here.
    static constexpr int kReadsPerNotification = kRecvBuffSize / kReadBuffSize + 1;

    // OpenComm's results.
    static constexpr std::int32_t kOpened = 0;
    static constexpr std::int32_t kOpenFailed = 1;
    static constexpr std::int32_t kAlreadyOpen = 2;
    static constexpr std::int32_t kRateNotInTable = 3;

    // `loop` gives the tick counter; `lib` is the serial library.
    cComm(EventLoop& loop, SerialLibrary& lib);
    // Stops the silence timer, closes the port (open or not) and releases the
    // buffers.
    ~cComm() override;
    cComm(const cComm&) = delete;
    cComm& operator=(const cComm&) = delete;

    // Borrows the owner's timer for the silence that ends a frame (stops it
    // and listens to its ticks) and from then on takes the bytes of the open
    // port on the library's ready-read notification. Call once, before
    // OpenComm. Without it the object never reads: another reader (the
    // request/reply client) takes the port's bytes.
    void InitObject(Timer& oFrmTimer);

    // Another reader (the request/reply client) takes the open port's bytes
    // from now until the next OpenComm: the object leaves them in the
    // library, and a frame under way ends without OnComm.
    void HandOver();

    // Tries ports 1 to 100 in order: each is opened and closed again (or
    // looked at without, where the library says so: a network port). Replaces
    // the list by 100 entries, the numbers listed first, the rest 0. A port
    // is listed when it opened, and also when it is there but another
    // program holds it or the user may not open it: opening it then says
    // why (OpenFailureReason). Returns how many are listed. Call only while
    // the object's own port is closed.
    std::int32_t GetComPortList(std::vector<std::int32_t>& outComPortList);

    // StopBit: 0 one, 1 two; Parity: 0 none, 1 odd, 2 even (other values keep
    // the previous setting). Returns 0 opened, 1 the library failed to open or
    // configure the port, 2 already open, 3 rate not in the baud table.
    // A port that opens starts with nothing received (DataLen() 0) and no
    // frame arriving: what an earlier open received is dropped, and a frame
    // of it still arriving never completes.
    std::int32_t OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                          std::int32_t Parity);

    // Why the last OpenComm that did not open the port failed: the port in
    // use, no such device, no permission (with the group to join), a rate the
    // port or the console cannot run, line settings refused. None after an
    // OpenComm that opened.
    const std::optional<Message>& OpenFailureReason() const { return openFailure_; }

    // Writes every byte with a write time-out fitted to the rate, then raises
    // OnSend. Does not test PortOpen(); SendFailure() tells how the write went.
    void SendData(const ByteArray& arrData) override;
    // Why the last SendData did not write every byte (a write time-out with
    // the bytes written, the system's refusal, ...); none when it did.
    std::optional<Message> SendFailure() const override { return sendFailure_; }
    // The rate of the baud code set by the last OpenComm.
    std::int32_t Rate() const override;
    // The silence that ends a frame and the tick that sees it. Beyond the
    // line's own, the time the library allows a reply on the port (a
    // network's round trip).
    int FrameEndMs() const override { return SilenceMs_ + 1 + lib_.ReplyAllowanceMs(PortNo_); }
    // The time the library allows a reply on the open port beyond the line's
    // own (a network's round trip); 0 on a port of this computer.
    int ReplyAllowanceMs() const { return lib_.ReplyAllowanceMs(PortNo_); }

    // True when the open port's network connection was lost (it stays open,
    // failing, until closed; opening it again connects again).
    bool ConnectionLost() const { return PortOpen_ && lib_.ConnectionLost(PortNo_); }
    // Whether opening port `port` at a rate sets its line to that rate (not
    // on a raw TCP port, whose server keeps the line's settings).
    bool SetsLineRate(std::int32_t port) const { return lib_.SetsLineRate(port); }

    // The bytes held, in arrival order; DataLen() drops to 0. With nothing
    // held: one element, RecvBuff's first byte (0 before any reception).
    ByteArray GetData() override;
    // The bytes held and those the library holds for the open port, in
    // arrival order; a frame under way then ends without OnComm.
    ByteArray TakeUnread() override;

    // Closes the port. The silence keeps running, so a frame that was
    // arriving still completes with OnComm (unless the port is opened again
    // first).
    void CloseComm();

    std::int32_t DataLen() const { return DataLen_; }
    bool PortOpen() const override { return PortOpen_; }

    // A received frame is complete. Raised from the lent timer's tick.
    Signal<> OnComm;
    // Bytes were taken (DataLen() has grown, or stayed at a full buffer).
    // Raised from inside the ready-read notification.
    Signal<> OnReceive;
    // Raised at the end of SendData with the bytes written.
    Signal<ByteArray> OnSend;

    // Read-only views of the state, for tests and diagnostics; the device
    // search looks at a completed frame through GetRecvBuff() and DataLen().
    std::int32_t GetPortNo() const { return PortNo_; }
    std::int16_t GetBaudCode() const { return BaudCode_; }
    std::int16_t GetParityCode() const { return ParityCode_; }
    std::int16_t GetDataBitsCode() const { return DataBitsCode_; }
    std::int16_t GetStopBitsCode() const { return StopBitsCode_; }
    std::int16_t GetHwFlow() const { return HwFlow_; }
    std::int16_t GetSwFlow() const { return SwFlow_; }
    std::int16_t GetDtrState() const { return DtrState_; }
    std::int16_t GetRtsState() const { return RtsState_; }
    std::int32_t GetSilenceMs() const { return SilenceMs_; }
    std::int32_t GetLastRecvTick() const { return LastRecvTick_; }
    bool GetIsIdle() const { return IsIdle_; }
    const std::vector<std::uint8_t>& GetRecvBuff() const { return RecvBuff_; }
    std::size_t GetReadBuffSize() const { return ReadBuff_.size(); }
    // The lent timer; nullptr before InitObject or once that timer is gone.
    Timer* GetTimer() const { return LentTimer(); }
    // The line mode handed to the library: ParityCode | DataBitsCode | StopBitsCode.
    std::int32_t LineMode() const { return ParityCode_ | DataBitsCode_ | StopBitsCode_; }

  private:
    // 0 when every setting took; else the result of the one refused.
    std::int32_t ApplyLineSettings();
    Timer* LentTimer() const;
    // The library's ready-read notification for `port`.
    void Receive(std::int32_t port);
    // Reads what the library holds into the receive buffer; true when it
    // had bytes (the silence then starts again).
    bool TakeAvailable();
    // The lent timer ticked: the silence may have ended a frame.
    void SilenceTick();
    // (Re)starts the lent timer to tick once the silence after the last byte
    // has lasted longer than SilenceMs.
    void ArmSilence(std::uint32_t elapsedMs);
    // The rate the library reports, or the baud table's rate for BaudCode when
    // the library reports none.
    std::int32_t CurrentRate();

    EventLoop& loop_;
    SerialLibrary& lib_;

    std::int32_t PortNo_ = 1;
    std::int16_t BaudCode_ = 12;
    std::int16_t ParityCode_ = 0;
    std::int16_t DataBitsCode_ = 3;
    std::int16_t StopBitsCode_ = 0;
    std::int16_t HwFlow_ = 0;
    std::int16_t SwFlow_ = 0;
    std::int16_t DtrState_ = 1;
    std::int16_t RtsState_ = 1;
    std::int32_t SilenceMs_ = kSilenceMs;
    std::vector<std::uint8_t> ReadBuff_;
    std::vector<std::uint8_t> RecvBuff_;
    std::int32_t DataLen_ = 0;
    bool PortOpen_ = false;
    std::int32_t LastRecvTick_ = 0;
    bool IsIdle_ = true;
    Timer* oTimer_ = nullptr;
    Connection tickConn_;
    Connection readyConn_;
    bool handedOver_ = false;
    std::optional<Message> openFailure_;
    std::optional<Message> sendFailure_;
};

}  // namespace tk52
