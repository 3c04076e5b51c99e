#include "tk52/sim/Module.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include "tk52/protocol/Registers.h"

namespace tk52::sim {

namespace {

// The module's rates in bit/s, by index: its baud list read as numbers.
constexpr auto kDeviceRates = [] {
    std::array<std::int32_t, kDeviceBaudList.size()> rates{};
    for (std::size_t i = 0; i < rates.size(); ++i)
        for (char c : kDeviceBaudList[i]) rates[i] = rates[i] * 10 + (c - '0');
    return rates;
}();
static_assert(kDeviceRates[5] == 9600 && kDeviceRates[11] == 115200);
constexpr std::int16_t kOffsetMin = -128;  // -12.8 degrees
constexpr std::int16_t kOffsetMax = 127;   // +12.7 degrees
constexpr std::uint8_t kAddressMax = 247;  // highest unicast station of Modbus
constexpr std::uint16_t kReadMax = 125;    // registers in one 03 request
constexpr std::uint16_t kWriteMax = 123;   // registers in one 16 request
constexpr std::size_t kMaxFrame = 256;     // longest RTU frame

constexpr std::uint8_t kExIllegalFunction = 0x01;
constexpr std::uint8_t kExIllegalAddress = 0x02;
constexpr std::uint8_t kExIllegalValue = 0x03;
constexpr std::uint8_t kExDeviceFailure = 0x04;

std::uint64_t Mix(std::uint64_t x) {  // splitmix64 finaliser
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

std::uint16_t Word(const ByteArray& b, std::size_t i) {
    return static_cast<std::uint16_t>((b[i] << 8) | b[i + 1]);
}

void PutWord(ByteArray& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

void AppendCrc(ByteArray& b) {
    std::uint8_t lo = 0, hi = 0;
    GetCRC(b, static_cast<std::int16_t>(b.size()), lo, hi);
    b.push_back(lo);
    b.push_back(hi);
}

bool IsOffset(std::uint16_t reg) {
    return reg >= REG_OFFSET_CH1 && reg <= REG_OFFSET_CH4;
}
bool IsChannel(std::uint16_t reg) {
    return reg >= REG_TEMP_CH1 && reg <= REG_TEMP_CH4;
}

bool IsSensorCode(std::uint16_t v) {
    return std::any_of(kSensorTable.begin(), kSensorTable.end(),
                       [v](const SensorEntry& e) { return e.code == v; });
}

// The length of a request that its first characters tell: 8 for 03 and 06,
// 9 plus the byte count for 16 once its header is in and consistent. Nullopt
// while the function or the count is not in yet, and for every other frame
// (another function, a byte count that disagrees with the register count).
std::optional<std::size_t> ExpectedLength(const ByteArray& f) {
    if (f.size() < 2) return std::nullopt;
    if (f[1] == 0x03 || f[1] == 0x06) return 8;
    if (f[1] != 0x10 || f.size() < 7) return std::nullopt;
    const std::uint16_t count = Word(f, 4);
    if (count < 1 || count > kWriteMax || f[6] != 2u * count) return std::nullopt;
    return 9u + f[6];
}

std::int16_t Clamp16(std::int32_t v) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
}

}  // namespace

double BitsPerChar(const LineSettings& line) {
    const int halves =
        2 /* start */ + 2 * line.dataBits + (line.parity == Parity::None ? 0 : 2) + line.stopHalves;
    return halves / 2.0;
}

Micros CharTime(const LineSettings& line) {
    if (line.baud <= 0) return 0;
    return static_cast<Micros>(std::llround(BitsPerChar(line) * 1e6 / line.baud));
}

Micros FrameSilence(const LineSettings& line) {
    if (line.baud > 19200) return 1750;
    return static_cast<Micros>(std::llround(3.5 * static_cast<double>(CharTime(line))));
}

std::optional<LineSettings> DeviceLine(int baudIndex, int stopIndex, int parityIndex) {
    if (baudIndex < 0 || baudIndex >= static_cast<int>(kDeviceRates.size())) return std::nullopt;
    if (stopIndex < 0 || stopIndex > 2 || parityIndex < 0 || parityIndex > 2) return std::nullopt;
    LineSettings line;
    line.baud = kDeviceRates[static_cast<std::size_t>(baudIndex)];
    line.dataBits = 8;
    line.stopHalves = 2 + stopIndex;  // 1.0, 1.5, 2.0
    line.parity = parityIndex == 0 ? Parity::None : parityIndex == 1 ? Parity::Odd : Parity::Even;
    return line;
}

Module::Module(const ModuleConfig& config, Micros powerUpAt)
    : config_(config),
      address_(config.address),
      baudIndex_(config.baudIndex),
      stopIndex_(config.stopIndex),
      parityIndex_(config.parityIndex),
      sensorCode_(config.sensorCode),
      channels_(config.channelTenths),
      open_(config.channelOpen),
      offsets_(config.offsets),
      moduleTemp_(config.moduleTempTenths),
      now_(powerUpAt) {
    // Settings the module could never hold fall back to its factory values.
    if (address_ == 0 || address_ > kAddressMax) address_ = 1;
    if (!DeviceLine(baudIndex_, stopIndex_, parityIndex_) || baudIndex_ == kBaudIndexUnsupported) {
        baudIndex_ = kBaudIndexFallback;
        stopIndex_ = 0;
        parityIndex_ = 0;
    }
    if (!IsSensorCode(sensorCode_)) sensorCode_ = 0;
    for (auto& o : offsets_) o = std::clamp(o, kOffsetMin, kOffsetMax);
    powerUp(powerUpAt);
}

void Module::powerUp(Micros at) {
    poweredAt_ = at;
    line_ = *DeviceLine(baudIndex_, stopIndex_, parityIndex_);
    dropFrame();
}

void Module::dropFrame() {
    frame_.clear();
    frameGarbled_ = false;
    frameComplete_ = false;
}

Micros Module::frameEnd() const {
    // A request complete by its length ends with its last character; any
    // other frame only by the silence after it.
    if (frameComplete_) return lastByteAt_;
    return lastByteAt_ + std::max(FrameSilence(line_), config_.minFrameSilence);
}

void Module::PowerUp(Micros at) {
    AdvanceTo(at);
    // Power lost: whatever was on its way out is cut off.
    out_.clear();
    txFreeAt_ = at;
    after_ = After::Nothing;
    quietUntil_ = 0;
    restartPending_ = false;
    now_ = std::max(now_, at);
    powerUp(at);
}

bool Module::hears(const LineSettings& sender) const {
    // The module's receiver insists on the full stop time it is set for; a
    // longer stop is only idle line to it.
    return sender.baud == line_.baud && sender.dataBits == line_.dataBits &&
           sender.parity == line_.parity && sender.stopHalves >= line_.stopHalves;
}

void Module::Receive(std::uint8_t byte, Micros at, const LineSettings& line) {
    // Up to the start of this character: a request whose silence passed
    // before it began is over; one whose silence it interrupts goes on.
    const Micros ct = CharTime(line_);
    AdvanceTo(at > ct ? at - ct : 0);
    // A character right after a complete request begins the next frame.
    if (frameComplete_) AdvanceTo(lastByteAt_);
    if (at < quietUntil_ || restartPending_) return;
    // The receive buffer holds one RTU frame at the most; a longer burst is
    // no request of the module's and is thrown away when it ends.
    if (frame_.size() < kMaxFrame)
        frame_.push_back(byte);
    else
        frameGarbled_ = true;
    if (!hears(line)) frameGarbled_ = true;
    lastByteAt_ = at;
    // Like most RTU slaves the module counts a request's characters and takes
    // it as soon as the last one is in and the CRC holds, without waiting for
    // the silence. A garbled frame, or a wrong CRC at the expected length,
    // waits for the silence.
    if (!frameGarbled_) {
        const auto want = ExpectedLength(frame_);
        frameComplete_ = want && *want == frame_.size() &&
                         CheckCRC(frame_, static_cast<std::int16_t>(frame_.size()));
    }
}

std::optional<Micros> Module::NextEvent() const {
    std::optional<Micros> next;
    auto consider = [&next](Micros t) {
        if (!next || t < *next) next = t;
    };
    if (!frame_.empty()) consider(frameEnd());
    if (after_ != After::Nothing) consider(afterAt_);
    if (restartPending_) consider(quietUntil_);
    if (!out_.empty()) consider(out_.front().at);
    return next;
}

void Module::AdvanceTo(Micros now) {
    for (;;) {
        // The earliest of the module's own events that is due by `now`.
        const Micros frameEndAt = frame_.empty() ? std::numeric_limits<Micros>::max() : frameEnd();
        const Micros afterAt =
            after_ == After::Nothing ? std::numeric_limits<Micros>::max() : afterAt_;
        const Micros backAt = restartPending_ ? quietUntil_ : std::numeric_limits<Micros>::max();
        const Micros first = std::min({frameEndAt, afterAt, backAt});
        if (first > now) break;
        now_ = std::max(now_, first);
        if (first == frameEndAt) {
            endFrame(frameEndAt);
        } else if (first == afterAt) {
            const After what = after_;
            after_ = After::Nothing;
            if (what == After::Restart) {
                quietUntil_ = afterAt + kRestartQuiet;
                restartPending_ = true;
                dropFrame();
            } else if (what == After::ApplyReset) {
                line_ = *DeviceLine(baudIndex_, stopIndex_, parityIndex_);
            }
        } else {
            restartPending_ = false;
            powerUp(backAt);
        }
    }
    now_ = std::max(now_, now);
}

std::vector<TimedByte> Module::TakeOutput(Micros now) {
    AdvanceTo(now);
    std::vector<TimedByte> due;
    while (!out_.empty() && out_.front().at <= now) {
        due.push_back(out_.front());
        out_.pop_front();
    }
    return due;
}

void Module::InjectOutput(const ByteArray& bytes, Micros at) {
    AdvanceTo(at);
    Micros t = std::max(at, txFreeAt_);
    const Micros ct = CharTime(line_);
    for (auto b : bytes) {
        t += ct;
        out_.push_back({t, b, line_});
    }
    txFreeAt_ = t;
}

void Module::endFrame(Micros at) {
    Exchange ex{at, std::move(frame_), {}, Outcome::BadFrame};
    const bool garbled = frameGarbled_;
    dropFrame();

    const auto& req = ex.request;
    if (garbled) {
        ex.outcome = Outcome::Garbled;
    } else if (req.size() < 4 || !CheckCRC(req, static_cast<std::int16_t>(
                                                    std::min<std::size_t>(req.size(), 32767)))) {
        ex.outcome = Outcome::BadFrame;
    } else if (req[0] != 0 && req[0] != address_) {
        ex.outcome = Outcome::OtherStation;
    } else {
        After then = After::Nothing;
        ex.reply = process(req, at, ex.outcome, then);
        Micros end = at + kProcessingDelay;
        if (req[0] == 0 && !config_.answersBroadcast) {
            ex.reply.clear();
            ex.outcome = Outcome::Broadcast;
        } else {
            end = send(ex.reply, end);
        }
        if (then != After::Nothing) {
            after_ = then;
            afterAt_ = end;
        }
    }
    if (onExchange) onExchange(ex);
}

ByteArray Module::exception(std::uint8_t fn, std::uint8_t code) const {
    ByteArray r{address_, static_cast<std::uint8_t>(fn | 0x80), code};
    AppendCrc(r);
    return r;
}

ByteArray Module::process(const ByteArray& req, Micros at, Outcome& outcome, After& then) {
    const std::uint8_t fn = req[1];
    const std::size_t n = req.size() - 2;  // without the CRC
    outcome = Outcome::Exception;

    if (fn == 0x03) {
        if (n != 6) return exception(fn, kExIllegalValue);
        const std::uint16_t start = Word(req, 2);
        const std::uint16_t count = Word(req, 4);
        if (count < 1 || count > kReadMax) return exception(fn, kExIllegalValue);
        ByteArray r{address_, fn, static_cast<std::uint8_t>(2 * count)};
        for (std::uint32_t reg = start; reg < start + static_cast<std::uint32_t>(count); ++reg) {
            const auto v =
                reg > 0xFFFF ? std::nullopt : ReadRegister(static_cast<std::uint16_t>(reg), at);
            if (!v) return exception(fn, kExIllegalAddress);
            PutWord(r, *v);
        }
        AppendCrc(r);
        outcome = Outcome::Answered;
        return r;
    }
    if ((fn == 0x06 || fn == 0x10) && config_.refusesWrites) return exception(fn, kExDeviceFailure);
    if (fn == 0x06) {
        if (n != 6) return exception(fn, kExIllegalValue);
        const std::uint16_t reg = Word(req, 2);
        const std::uint16_t value = Word(req, 4);
        if (const auto code = checkWrite(reg, value, false)) return exception(fn, code);
        // The echo carries the module's address as it was when the request came.
        ByteArray r(req.begin(), req.begin() + 6);
        r[0] = address_;
        AppendCrc(r);
        then = applyWrite(reg, value, at);
        outcome = Outcome::Answered;
        return r;
    }
    if (fn == 0x10) {
        if (n < 7) return exception(fn, kExIllegalValue);
        const std::uint16_t start = Word(req, 2);
        const std::uint16_t count = Word(req, 4);
        const std::size_t bytes = req[6];
        if (count < 1 || count > kWriteMax || bytes != 2u * count || n != 7 + bytes)
            return exception(fn, kExIllegalValue);
        if (start + static_cast<std::uint32_t>(count) > 0x10000)
            return exception(fn, kExIllegalAddress);
        // Every register must take its value before any is written.
        for (const std::uint8_t want : {kExIllegalAddress, kExIllegalValue}) {
            for (std::uint16_t i = 0; i < count; ++i) {
                const auto code =
                    checkWrite(static_cast<std::uint16_t>(start + i), Word(req, 7 + 2u * i), true);
                if (code == want) return exception(fn, code);
            }
        }
        for (std::uint16_t i = 0; i < count; ++i)
            applyWrite(static_cast<std::uint16_t>(start + i), Word(req, 7 + 2u * i), at);
        ByteArray r{address_, fn};
        PutWord(r, start);
        PutWord(r, count);
        AppendCrc(r);
        outcome = Outcome::Answered;
        return r;
    }
    return exception(fn, kExIllegalFunction);
}

std::uint8_t Module::checkWrite(std::uint16_t reg, std::uint16_t value, bool multi) const {
    if (IsOffset(reg)) {
        const auto v = static_cast<std::int16_t>(value);
        return v >= kOffsetMin && v <= kOffsetMax ? 0 : kExIllegalValue;
    }
    if (multi) return kExIllegalAddress;  // function 16 writes the offsets only
    switch (reg) {
        case REG_ADDR:
            return value >= 1 && value <= kAddressMax ? 0 : kExIllegalValue;
        case REG_BAUD:
            return value < kDeviceRates.size() && value != kBaudIndexUnsupported ? 0
                                                                                 : kExIllegalValue;
        case REG_STOPBITS:
        case REG_PARITY:
            return value <= 2 ? 0 : kExIllegalValue;
        case REG_SENSOR:
            return IsSensorCode(value) ? 0 : kExIllegalValue;
        case REG_RESTART:
            return value == kRestartCode ? 0 : kExIllegalValue;
        case REG_RESET_COMM:
            return value == kResetCode ? 0 : kExIllegalValue;
        default:
            return kExIllegalAddress;
    }
}

Module::After Module::applyWrite(std::uint16_t reg, std::uint16_t value, Micros at) {
    if (IsOffset(reg)) {
        offsets_[reg - REG_OFFSET_CH1] = static_cast<std::int16_t>(value);
        return After::Nothing;
    }
    switch (reg) {
        case REG_ADDR:
            address_ = static_cast<std::uint8_t>(value);  // answers the new address at once
            break;
        case REG_BAUD:  // stored; the line changes at the next restart
            baudIndex_ = value;
            break;
        case REG_STOPBITS:
            stopIndex_ = value;
            break;
        case REG_PARITY:
            parityIndex_ = value;
            break;
        case REG_SENSOR:
            sensorCode_ = static_cast<std::uint8_t>(value);
            break;
        case REG_RESTART:
            return After::Restart;
        case REG_RESET_COMM:
            // Only in the first seconds after power-up; later the module
            // acknowledges the write and keeps its settings.
            if (at - poweredAt_ < kResetWindow) {
                address_ = 1;
                baudIndex_ = kBaudIndexFallback;
                stopIndex_ = 0;
                parityIndex_ = 0;
                return After::ApplyReset;
            }
            break;
        default:
            break;
    }
    return After::Nothing;
}

Micros Module::send(const ByteArray& reply, Micros at) {
    if (faults.silent) return at;
    ByteArray bytes = faults.replaceWith ? *faults.replaceWith : reply;
    if (faults.corruptCrc && !faults.replaceWith && !bytes.empty()) bytes.back() ^= 0xFF;
    if (faults.noiseBefore) bytes.insert(bytes.begin(), *faults.noiseBefore);
    if (faults.twice) {
        const ByteArray once = bytes;
        bytes.insert(bytes.end(), once.begin(), once.end());
    }
    Micros t = std::max(at + faults.extraDelay, txFreeAt_);
    const Micros ct = CharTime(line_);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (faults.splitGap > 0 && i == faults.splitAfter && i > 0) t += faults.splitGap;
        t += ct;
        out_.push_back({t, bytes[i], line_});
    }
    txFreeAt_ = t;
    return t;
}

std::int16_t Module::drifted(std::int16_t set, int which, Micros at) const {
    if (!config_.drift) return set;
    // A slow swing (+-0.3 degrees unless set) over one and a half to three minutes,
    // with a tenth of sensor noise that changes every few seconds.
    const double seconds = static_cast<double>(at) / 1e6;
    const double period = 97.0 + 23.0 * which;
    const std::uint64_t h =
        Mix((static_cast<std::uint64_t>(config_.seed) << 8) ^ static_cast<std::uint64_t>(which));
    const double phase = static_cast<double>(h % 6283) / 1000.0;
    const double swing = config_.swingTenths * std::sin(2.0 * std::numbers::pi * seconds / period + phase);
    const std::uint64_t step = at / 4'000'000;
    const int noise = static_cast<int>(Mix(h ^ (step * 0x100000001B3ull)) % 3) - 1;
    return Clamp16(set + static_cast<std::int32_t>(std::lround(swing)) + noise);
}

std::optional<std::uint16_t> Module::ReadRegister(std::uint16_t reg, Micros at) const {
    if (IsOffset(reg)) return static_cast<std::uint16_t>(offsets_[reg - REG_OFFSET_CH1]);
    if (IsChannel(reg)) {
        const int ch = reg - REG_TEMP_CH1;
        const auto i = static_cast<std::size_t>(ch);
        if (open_[i]) return static_cast<std::uint16_t>(kTempErrorValue);
        return static_cast<std::uint16_t>(Clamp16(drifted(channels_[i], ch, at) + offsets_[i]));
    }
    switch (reg) {
        case REG_INFO_MODEL:
            return kModelNumber;
        case REG_INFO_FIRMWARE:
            return kFirmwareVersion;
        case REG_INFO_ID:
        case REG_ID:
            return config_.hardwareId;
        case REG_INFO_ADDR:
        case REG_ADDR:
            return address_;
        case REG_INFO_BAUD:
        case REG_BAUD:
            return static_cast<std::uint16_t>(baudIndex_);
        case REG_MODULE_TEMP:
            return static_cast<std::uint16_t>(drifted(moduleTemp_, 4, at));
        case REG_STOPBITS:
            return static_cast<std::uint16_t>(stopIndex_);
        case REG_PARITY:
            return static_cast<std::uint16_t>(parityIndex_);
        case REG_SENSOR:
            return sensorCode_;
        default:
            return std::nullopt;
    }
}

void Module::SetChannel(int ch, std::int16_t tenths) {
    channels_.at(static_cast<std::size_t>(ch)) = tenths;
}
void Module::SetChannelOpen(int ch, bool open) {
    open_.at(static_cast<std::size_t>(ch)) = open;
}
void Module::SetModuleTemp(std::int16_t tenths) {
    moduleTemp_ = tenths;
}

}  // namespace tk52::sim
