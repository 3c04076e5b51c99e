#include "tk52/serial/cComm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tk52/serial/Global.h"
#include "tk52/serial/LineWrite.h"

namespace tk52 {

namespace {
// The write time-out of the open at every table rate; also what SendData
// restores should the library not report the port's own.
constexpr std::int32_t kMinWriteTimeoutMs = 100;

using K = MessageKind;

// Why sio_open refused the port.
Message openRefused(std::int32_t result, const std::string& group) {
    switch (result) {
        case sio::kErrNoDevice:
            return Message::Of(K::DeviceMissing);
        case sio::kErrInUse:
            return Message::Of(K::PortInUse);
        case sio::kErrDenied:
            return Message::Of(K::AccessDenied, group);
        case sio::kErrUnresolved:
            return Message::Of(K::ServerUnresolved);
        case sio::kErrConnRefused:
            return Message::Of(K::ServerRefused);
        case sio::kErrNoAnswer:
            return Message::Of(K::ServerSilent);
        default:
            return Message::Of(K::OpenError, result);
    }
}

// Why the line settings of an opened port were refused.
Message settingsRefused(std::int32_t result, std::int32_t rate) {
    if (result == sio::kErrRate) return Message::Of(K::RateRefusedByPort, rate);
    switch (result) {
        case sio::kErrSettingRefused:
            return Message::Of(K::ServerRefusedSettings);
        case sio::kErrNoAnswer:
            return Message::Of(K::ServerSilentOnSettings);
        case sio::kErrDropped:
            return Message::Of(K::ServerDropped);
        default:
            return Message::Of(K::LineSettingsRefused, result);
    }
}

}  // namespace

cComm::cComm(EventLoop& loop, SerialLibrary& lib) : loop_(loop), lib_(lib) {
    InitLineTables();
    ReadBuff_.assign(static_cast<std::size_t>(kReadBuffSize), 0);
    RecvBuff_.assign(static_cast<std::size_t>(kRecvBuffSize), 0);
}

cComm::~cComm() {
    readyConn_.disconnect();
    if (Timer* t = LentTimer()) t->stop();
    tickConn_.disconnect();
    CloseComm();
}

void cComm::InitObject(Timer& oFrmTimer) {
    oFrmTimer.stop();
    oTimer_ = &oFrmTimer;
    tickConn_ = oFrmTimer.Tick().connect([this] { SilenceTick(); });
    readyConn_ = lib_.ListenReadyRead([this](std::int32_t port) { Receive(port); });
}

void cComm::HandOver() {
    handedOver_ = true;
    IsIdle_ = true;
    if (Timer* t = LentTimer()) t->stop();
}

Timer* cComm::LentTimer() const {
    // The connection to the timer's ticks lapses when the timer is destroyed,
    // so an owner that releases its timer first leaves no dangling reference.
    return tickConn_.connected() ? oTimer_ : nullptr;
}

std::int32_t cComm::GetComPortList(std::vector<std::int32_t>& outComPortList) {
    outComPortList.assign(static_cast<std::size_t>(kPortListSize), 0);
    std::int32_t count = 0;
    for (std::int32_t n = 1; n <= kPortListSize; ++n) {
        const std::int32_t r = lib_.Probe(n);
        if (r == 0 || r == sio::kErrInUse || r == sio::kErrDenied)
            outComPortList[static_cast<std::size_t>(count++)] = n;
    }
    return count;
}

std::int32_t cComm::OpenComm(std::int32_t ComPort, std::int32_t Baudrate, std::int32_t StopBit,
                             std::int32_t Parity) {
    if (PortOpen_) return kAlreadyOpen;

    PortNo_ = ComPort;
    BaudCode_ = BaudToCode(Baudrate);

    if (StopBit == 0)
        StopBitsCode_ = 0;
    else if (StopBit == 1)
        StopBitsCode_ = sio::kModeStop2;

    if (Parity == 0)
        ParityCode_ = 0;
    else if (Parity == 1)
        ParityCode_ = sio::kModeParityOdd;
    else if (Parity == 2)
        ParityCode_ = sio::kModeParityEven;

    if (BaudCode_ == -1) {
        openFailure_ = Message::Of(K::RateUnsupported, Baudrate);
        return kRateNotInTable;
    }

    if (Timer* t = LentTimer()) t->stop();

    const std::int32_t opened = lib_.sio_open(PortNo_);
    if (opened != 0) {
        // The owning group is looked up (a passwd/group query) only where it is named.
        openFailure_ = openRefused(
            opened, opened == sio::kErrDenied ? lib_.DeviceGroup(PortNo_) : std::string());
        // A path that is no serial port says what it is rather than a code.
        if (opened == sio::kErrOpenFailed)
            if (const std::int32_t kind = lib_.NotSerialKind(PortNo_); kind != 0)
                openFailure_ = Message::Of(K::NotASerialPort, kind);
    } else if (const std::int32_t applied = ApplyLineSettings(); applied != 0) {
        openFailure_ = settingsRefused(applied, Baudrate);
    } else {
        openFailure_.reset();
        PortOpen_ = true;
        handedOver_ = false;
        // A fresh receive state: bytes held from an earlier open, taken or
        // not, complete or not, never join a frame of this one.
        DataLen_ = 0;
        IsIdle_ = true;
        // What the port holds already came under this open (its ready-read
        // notification went out before the port counted as open).
        if (LentTimer()) TakeAvailable();
        return kOpened;
    }
    lib_.sio_close(PortNo_);
    return kOpenFailed;
}

std::int32_t cComm::Rate() const {
    return CodeToBaud(BaudCode_);
}

std::int32_t cComm::CurrentRate() {
    const std::int32_t rate = lib_.sio_getbaud(PortNo_);
    if (rate > 0) return rate;
    return CodeToBaud(BaudCode_);  // 0 only for a code outside the table
}

std::int32_t cComm::ApplyLineSettings() {
    if (const std::int32_t r = lib_.sio_ioctl(PortNo_, BaudCode_, LineMode()); r != 0) return r;

    std::int32_t flow = 0;
    if (HwFlow_ == 1) flow |= sio::kFlowHardware;
    if (SwFlow_ == 1) flow |= sio::kFlowSoftware;
    if (const std::int32_t r = lib_.sio_flowctrl(PortNo_, flow); r != 0) return r;

    if (const std::int32_t r = lib_.sio_DTR(PortNo_, DtrState_); r != 0) return r;
    if (HwFlow_ == 0) {
        if (const std::int32_t r = lib_.sio_RTS(PortNo_, RtsState_); r != 0) return r;
    }

    // Three character times, never below 100 ms.
    const std::int32_t rate = CurrentRate();
    std::int32_t q = rate > 0 ? static_cast<std::int32_t>(std::lround(1000.0 / rate)) : 1;
    if (q < 1) q = 1;
    std::int32_t t = 3 * q;
    if (t < kMinWriteTimeoutMs) t = kMinWriteTimeoutMs;
    lib_.sio_SetWriteTimeouts(PortNo_, t);
    return 0;
}

void cComm::SendData(const ByteArray& arrData) {
    const auto len = static_cast<std::int32_t>(arrData.size());
    const std::int32_t written = WriteFrame(lib_, PortNo_, arrData, CodeToBaud(BaudCode_));
    if (written >= len)
        sendFailure_.reset();
    else
        sendFailure_ = WriteFailure(written, len);

    // Last: a listener may release this object.
    ByteArray sent = arrData;
    OnSend.raise(sent);
}

ByteArray cComm::GetData() {
    if (DataLen_ == 0) return ByteArray{RecvBuff_[0]};
    ByteArray out(RecvBuff_.begin(), RecvBuff_.begin() + DataLen_);
    DataLen_ = 0;
    return out;
}

ByteArray cComm::TakeUnread() {
    ByteArray out(RecvBuff_.begin(), RecvBuff_.begin() + DataLen_);
    DataLen_ = 0;
    IsIdle_ = true;
    // A bounded drain: a line that never stops delivering cannot hold a
    // request back.
    for (int i = 0; PortOpen_ && i < 16; ++i) {
        const std::int32_t n =
            std::min(lib_.sio_read(PortNo_, ReadBuff_.data(), kReadBuffSize), kReadBuffSize);
        if (n <= 0) break;
        out.insert(out.end(), ReadBuff_.begin(), ReadBuff_.begin() + n);
    }
    return out;
}

void cComm::CloseComm() {
    lib_.sio_close(PortNo_);
    PortOpen_ = false;
}

void cComm::Receive(std::int32_t port) {
    if (port != PortNo_ || !PortOpen_ || handedOver_ || !LentTimer()) return;
    if (TakeAvailable()) OnReceive.raise();  // last: a listener may release this object
}

bool cComm::TakeAvailable() {
    bool took = false;
    for (int i = 0; i < kReadsPerNotification; ++i) {
        std::int32_t n = lib_.sio_read(PortNo_, ReadBuff_.data(), kReadBuffSize);
        if (n <= 0) break;
        n = std::min(n, kReadBuffSize);  // a library that claims more than it may copy
        // Bytes beyond the receive buffer's room are dropped.
        const std::int32_t room = kRecvBuffSize - DataLen_;
        const std::int32_t keep = std::min(n, room);
        if (keep > 0) {
            std::memcpy(RecvBuff_.data() + DataLen_, ReadBuff_.data(),
                        static_cast<std::size_t>(keep));
            DataLen_ += keep;
        }
        took = true;
    }
    if (!took) return false;
    IsIdle_ = false;
    LastRecvTick_ = static_cast<std::int32_t>(loop_.GetTickCount());
    ArmSilence(0);
    return true;
}

void cComm::ArmSilence(std::uint32_t elapsedMs) {
    Timer* t = LentTimer();
    if (!t) return;
    const auto wait = static_cast<std::uint32_t>(SilenceMs_) + 1 - elapsedMs;
    t->stop();
    t->setInterval(static_cast<int>(std::max<std::uint32_t>(wait, 1)));
    t->start();
}

void cComm::SilenceTick() {
    if (Timer* t = LentTimer()) t->stop();
    if (IsIdle_) return;
    // Unsigned 32-bit difference: the tick counter's wrap is harmless.
    const std::uint32_t elapsed = loop_.GetTickCount() - static_cast<std::uint32_t>(LastRecvTick_);
    if (elapsed <= static_cast<std::uint32_t>(SilenceMs_)) {
        ArmSilence(elapsed);
        return;
    }
    IsIdle_ = true;
    OnComm.raise();  // last: a listener may release this object
}

}  // namespace tk52
