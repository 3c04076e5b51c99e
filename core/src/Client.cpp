#include "tk52/core/Client.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "tk52/protocol/Stations.h"
#include "tk52/serial/LineWrite.h"

namespace tk52 {
namespace {

constexpr std::uint8_t kFunctionRead = 0x03;
constexpr std::uint8_t kExceptionBit = 0x80;
constexpr std::size_t kExceptionLength = 5;  // station, function | 0x80, code, CRC
constexpr std::size_t kWriteAnswerLength = 8;  // station, function, register, value/count, CRC
constexpr int kBitsPerCharacter = 11;
constexpr std::int32_t kSlowestRate = 300;
constexpr std::uint32_t kTimeoutMarginMs = 950;
constexpr std::uint32_t kMinQuietMs = 2;
// Received bytes held at most while they await an answer or the silence.
constexpr std::size_t kMaxHeld = 4096;
constexpr std::int32_t kReadChunk = 1024;
// Reads of one notification at most: a line that never stops cannot keep
// the thread here.
constexpr int kReadsPerNotification = 16;

bool validFrame(const ByteArray& b, std::size_t at, std::size_t len) {
    if (len < 3 || at + len > b.size()) return false;
    const ByteArray frame(b.begin() + static_cast<std::ptrdiff_t>(at),
                          b.begin() + static_cast<std::ptrdiff_t>(at + len));
    return CheckCRC(frame, static_cast<std::int16_t>(len));
}

}  // namespace

struct Client::Pending {
    std::uint64_t id = 0;
    ByteArray request;  // without the CRC until it goes out, then as written
    Done done;
    std::uint32_t timeoutMs = 0;
    bool sent = false;
    std::int32_t written = 0;

    std::uint8_t station() const { return request[0]; }
    std::uint8_t function() const { return request[1]; }
    bool read() const { return function() == kFunctionRead; }
    int registers() const { return request.size() >= 6 ? request[4] * 256 + request[5] : 0; }

    // What the whole frame `f` received is to this request.
    Exchange::Outcome classify(const ByteArray& f) const {
        if (!AnswersRequestTo(station(), f[0])) return Exchange::Outcome::OtherStation;
        if (f[1] == (function() | kExceptionBit)) return Exchange::Outcome::Exception;
        if (f[1] != function()) return Exchange::Outcome::Mismatch;
        if (read())
            return f[2] == 2 * registers() ? Exchange::Outcome::Answered
                                           : Exchange::Outcome::Mismatch;
        // A write is answered by the echo of its register and its value (06)
        // or its first register and count (16).
        const bool echo = request.size() >= 6 && std::equal(f.begin() + 2, f.begin() + 6,
                                                            request.begin() + 2);
        return echo ? Exchange::Outcome::Answered : Exchange::Outcome::Mismatch;
    }
};

namespace {

// What the bytes received since a request make of its answer.
struct Scan {
    bool complete = false;
    std::size_t start = 0;   // of the frame found
    std::size_t length = 0;
    // A frame of the expected form has begun and is not complete yet.
    bool begun = false;
};

// Looks for the first whole frame (CRC good) in `b` whose function is the
// request's, its exception, or any exception: its length follows from its
// form. Bytes before it are noise.
template <typename P>
Scan scanOnce(const P& p, const ByteArray& b, std::size_t from) {
    Scan s;
    const std::uint8_t fn = p.function();
    for (std::size_t k = from; k + 1 < b.size(); ++k) {
        const std::size_t rest = b.size() - k;
        const std::uint8_t got = b[k + 1];
        const bool ours = got == fn || got == (fn | kExceptionBit);
        std::size_t need = 0;
        if ((got & kExceptionBit) != 0) {
            need = kExceptionLength;
        } else if (got == fn && p.read()) {
            if (rest < 3) {
                s.begun = true;
                continue;
            }
            need = 5 + static_cast<std::size_t>(b[k + 2]);
        } else if (got == fn) {
            need = kWriteAnswerLength;
        } else {
            continue;
        }
        if (rest < need) {
            if (ours) s.begun = true;
            continue;
        }
        if (!validFrame(b, k, need)) continue;
        s.complete = true;
        s.start = k;
        s.length = need;
        return s;
    }
    return s;
}

// The last whole frame in `b`: of two that came together (a late answer and
// the one to this request), the later is the answer.
template <typename P>
Scan scanFor(const P& p, const ByteArray& b) {
    Scan s = scanOnce(p, b, 0);
    while (s.complete) {
        const Scan next = scanOnce(p, b, s.start + s.length);
        if (!next.complete) break;
        s = next;
    }
    return s;
}

}  // namespace

Client::Client(EventLoop& loop, SerialLibrary& lib)
    : loop_(loop),
      lib_(lib),
      alive_(std::make_shared<bool>(true)),
      timeout_(loop.CreateTimer()),
      silence_(loop.CreateTimer()),
      quiet_(loop.CreateTimer()) {
    timeoutConn_ = timeout_->Tick().connect([this] {
        timeout_->stop();
        timeOut(timeoutFor_);
    });
    silenceConn_ = silence_->Tick().connect([this] {
        silence_->stop();
        silence();
    });
    quietConn_ = quiet_->Tick().connect([this] {
        quiet_->stop();
        pump();
    });
    lib_.SetReadyReadHandler([this](std::int32_t port) { onReadyRead(port); });
}

Client::~Client() {
    *alive_ = false;
    lib_.SetReadyReadHandler({});
}

std::uint32_t Client::LineTimeMs(std::int32_t rate, std::size_t bytes) {
    if (rate <= 0) rate = kSlowestRate;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes) * kBitsPerCharacter;
    const std::uint64_t ms =
        (bits * 1000 + static_cast<std::uint64_t>(rate) - 1) / static_cast<std::uint64_t>(rate);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, 0x3FFFFFFF));
}

std::uint32_t Client::DefaultTimeoutMs(std::int32_t rate, std::size_t requestBytes,
                                       std::size_t replyBytes) {
    return 2 * LineTimeMs(rate, requestBytes + replyBytes) + kTimeoutMarginMs;
}

Message Client::WriteFailure(const Exchange& e) const {
    return tk52::WriteFailure(e.written, static_cast<std::int32_t>(e.request.size()));
}

std::size_t Client::AnswerLength(const ByteArray& request) {
    if (request.size() < 2) return 0;
    if (request[1] != kFunctionRead) return kWriteAnswerLength;
    if (request.size() < 6) return 0;
    return 5 + 2 * static_cast<std::size_t>(request[4] * 256 + request[5]);
}

std::uint32_t Client::quietMs() const {
    if (rate_ <= 0) return kMinQuietMs;
    // 3.5 characters, rounded up.
    const std::uint32_t ms = static_cast<std::uint32_t>(
        (35ull * kBitsPerCharacter * 1000 + 10ull * static_cast<std::uint64_t>(rate_) - 1) /
        (10ull * static_cast<std::uint64_t>(rate_)));
    return std::max(ms, kMinQuietMs);
}

void Client::Attach(std::int32_t port, std::int32_t rate) {
    if (attached_) Detach();
    attached_ = true;
    port_ = port;
    const std::int32_t reported = lib_.sio_getbaud(port);
    rate_ = reported > 0 ? reported : rate;
    readAvailable();
    buf_.clear();  // a fresh port: what it held is nobody's answer
    heardAny_ = false;
    quietNeededMs_ = 0;
}

void Client::Detach() {
    if (!attached_) return;
    attached_ = false;
    const auto alive = alive_;
    timeout_->stop();
    silence_->stop();
    quiet_->stop();
    if (current_) {
        finish(Exchange::Outcome::Abandoned, {});
        if (!*alive) return;
    }
    std::deque<std::unique_ptr<Pending>> queued;
    queued.swap(queue_);
    for (auto& p : queued) {
        Exchange ex;
        ex.id = p->id;
        ex.outcome = Exchange::Outcome::Abandoned;
        ex.request = p->request;
        if (p->done) p->done(ex);
        if (!*alive) return;
    }
    buf_.clear();
}

std::uint64_t Client::Submit(const ByteArray& request, Done done, std::uint32_t timeoutMs) {
    if (request.size() < 2)
        throw std::invalid_argument("a request names its station and function");
    auto p = std::make_unique<Pending>();
    p->id = nextId_++;
    p->request = request;
    p->done = std::move(done);
    p->timeoutMs = timeoutMs;
    const std::uint64_t id = p->id;
    if (!attached_) {
        Exchange ex;
        ex.id = id;
        ex.outcome = Exchange::Outcome::SendFailed;
        ex.request = request;
        ex.written = sio::kErrNoDevice;
        if (p->done) p->done(ex);
        return id;
    }
    queue_.push_back(std::move(p));
    pump();
    return id;
}

void Client::Cancel(std::uint64_t id) {
    if (current_ && current_->id == id) {
        finish(Exchange::Outcome::Abandoned, {});
        return;
    }
    const auto it = std::find_if(queue_.begin(), queue_.end(),
                                 [id](const std::unique_ptr<Pending>& p) { return p->id == id; });
    if (it == queue_.end()) return;
    std::unique_ptr<Pending> p = std::move(*it);
    queue_.erase(it);
    Exchange ex;
    ex.id = p->id;
    ex.outcome = Exchange::Outcome::Abandoned;
    ex.request = p->request;
    if (p->done) p->done(ex);
}

void Client::pump() {
    if (current_ || queue_.empty() || !attached_) return;
    if (heardAny_ && quietNeededMs_ > 0) {
        const std::uint32_t since = loop_.GetTickCount() - lastByteTick_;
        if (since < quietNeededMs_) {
            quiet_->stop();
            quiet_->setInterval(static_cast<int>(quietNeededMs_ - since));
            quiet_->start();
            return;
        }
    }
    quiet_->stop();
    // What came before this request is no part of its answer.
    readAvailable();
    if (!buf_.empty()) {
        const auto alive = alive_;
        drop(DropReason::BeforeRequest);
        if (!*alive || current_ || queue_.empty() || !attached_) return;
    }
    std::unique_ptr<Pending> next = std::move(queue_.front());
    queue_.pop_front();
    start(std::move(next));
}

void Client::start(std::unique_ptr<Pending> p) {
    const auto alive = alive_;
    silence_->stop();
    current_ = std::move(p);
    std::uint8_t lo = 0, hi = 0;
    GetCRC(current_->request, static_cast<std::int16_t>(current_->request.size()), lo, hi);
    current_->request.push_back(lo);
    current_->request.push_back(hi);
    current_->sent = true;
    const ByteArray frame = current_->request;
    const std::uint64_t id = current_->id;

    inWrite_ = true;
    const std::int32_t written = WriteFrame(lib_, port_, frame, rate_);
    inWrite_ = false;

    ByteArray shown = frame;
    Sent.raise(shown);
    if (!*alive || !current_ || current_->id != id) return;
    if (written < static_cast<std::int32_t>(frame.size())) {
        current_->written = written;
        finish(Exchange::Outcome::SendFailed, {});
        return;
    }
    const std::uint32_t ms = current_->timeoutMs != 0
                                 ? current_->timeoutMs
                                 : DefaultTimeoutMs(rate_, frame.size(), AnswerLength(frame)) +
                                       static_cast<std::uint32_t>(lib_.ReplyAllowanceMs(port_));
    timeoutFor_ = id;
    timeout_->stop();
    timeout_->setInterval(static_cast<int>(std::min<std::uint32_t>(ms, 0x7FFFFFFF)));
    timeout_->start();
    if (readWhileWriting_) {
        readWhileWriting_ = false;
        readAvailable();
    }
    if (!buf_.empty()) examine();
}

void Client::onReadyRead(std::int32_t port) {
    if (!attached_ || port != port_) return;
    if (inWrite_) {
        readWhileWriting_ = true;
        return;
    }
    const std::size_t before = buf_.size();
    const bool lost = readAvailable();
    if (lost && current_ && current_->sent) {
        // The connection to the line went while the answer was awaited: no
        // more of it can come. The exchange ends now, as a failed write does.
        current_->written = sio::kErrDropped;
        finish(Exchange::Outcome::SendFailed, {});
        return;
    }
    if (buf_.size() == before) return;
    if (current_ && current_->sent)
        examine();
    else
        armSilence();
}

bool Client::readAvailable() {
    if (!attached_) return false;
    std::array<std::uint8_t, kReadChunk> chunk{};
    for (int i = 0; i < kReadsPerNotification; ++i) {
        const std::int32_t n = std::min(lib_.sio_read(port_, chunk.data(), kReadChunk), kReadChunk);
        if (n == sio::kErrDropped) return true;
        if (n <= 0) break;
        const std::size_t room = kMaxHeld > buf_.size() ? kMaxHeld - buf_.size() : 0;
        buf_.insert(buf_.end(), chunk.begin(),
                    chunk.begin() + static_cast<std::ptrdiff_t>(
                                        std::min<std::size_t>(static_cast<std::size_t>(n), room)));
        lastByteTick_ = loop_.GetTickCount();
        heardAny_ = true;
    }
    return false;
}

void Client::armSilence() {
    silence_->stop();
    silence_->setInterval(static_cast<int>(kSilenceMs));
    silence_->start();
}

void Client::examine() {
    const Scan s = scanFor(*current_, buf_);
    if (!s.complete) {
        armSilence();
        return;
    }
    const auto alive = alive_;
    if (s.start > 0) {
        // Bytes before the frame: noise on the line (a lone byte), or what
        // answered nothing (a late answer).
        ByteArray before(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(s.start));
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(s.start));
        DropReason why = before.size() < 2 ? DropReason::Noise : DropReason::Unanswered;
        Dropped.raise(before, why);
        if (!*alive || !current_) return;
    }
    ByteArray frame(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(s.length));
    buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(s.length));
    const Exchange::Outcome outcome = current_->classify(frame);
    const std::uint8_t code = outcome == Exchange::Outcome::Exception ? frame[2] : 0;
    // What follows the frame is no part of it: dropped after the silence,
    // or when the next request goes out.
    if (!buf_.empty())
        armSilence();
    else
        silence_->stop();
    finish(outcome, std::move(frame), code);
}

void Client::silence() {
    if (buf_.empty()) return;
    if (!current_ || !current_->sent) {
        drop(DropReason::Unanswered);
        return;
    }
    // A whole frame of another form or length (a request on the line,
    // another function's answer, one register short): valid, but not an
    // answer to this request.
    if (buf_.size() >= 4 && validFrame(buf_, 0, buf_.size())) {
        ByteArray bytes;
        bytes.swap(buf_);
        const Exchange::Outcome o = current_->classify(bytes);
        finish(o == Exchange::Outcome::OtherStation ? o : Exchange::Outcome::Mismatch,
               std::move(bytes));
        return;
    }
    // A frame of the expected form that has begun waits for the rest,
    // however long the pauses; anything else can never complete.
    if (scanFor(*current_, buf_).begun) return;
    if (buf_.size() < 2) {
        drop(DropReason::Noise);
        return;
    }
    ByteArray bytes;
    bytes.swap(buf_);
    finish(Exchange::Outcome::Garbled, std::move(bytes));
}

void Client::timeOut(std::uint64_t id) {
    if (!current_ || current_->id != id) return;  // a tick of an exchange that has ended
    // The answer may be here already with its notification still to come
    // (this process held up, the loop at its timers first): take it first.
    {
        const auto alive = alive_;
        onReadyRead(port_);
        if (!*alive || !current_ || current_->id != id) return;
    }
    if (buf_.size() >= 2) {
        ByteArray bytes;
        bytes.swap(buf_);
        finish(Exchange::Outcome::Garbled, std::move(bytes));
        return;
    }
    if (!buf_.empty()) {
        const auto alive = alive_;
        drop(DropReason::Noise);
        if (!*alive || !current_ || current_->id != id) return;
    }
    finish(Exchange::Outcome::NoAnswer, {});
}

void Client::drop(DropReason why) {
    silence_->stop();
    ByteArray bytes;
    bytes.swap(buf_);
    Dropped.raise(bytes, why);
}

void Client::finish(Exchange::Outcome outcome, ByteArray reply, std::uint8_t exceptionCode) {
    if (!current_) return;
    std::unique_ptr<Pending> p = std::move(current_);
    timeout_->stop();
    timeoutFor_ = 0;
    Exchange ex;
    ex.id = p->id;
    ex.outcome = outcome;
    ex.request = p->request;
    ex.reply = std::move(reply);
    ex.exceptionCode = exceptionCode;
    if (outcome == Exchange::Outcome::SendFailed) ex.written = p->written;
    // The next request waits for a quiet line: 3.5 characters after the
    // last byte, and after no answer as long as the owner asked.
    quietNeededMs_ = quietMs();
    if (outcome == Exchange::Outcome::NoAnswer && quietAfterNoAnswerMs_ > 0) {
        quietNeededMs_ = std::max(quietNeededMs_, quietAfterNoAnswerMs_);
        lastByteTick_ = loop_.GetTickCount();
        heardAny_ = true;
    }
    const auto alive = alive_;
    if (p->done) p->done(ex);
    if (!*alive) return;
    pump();
}

}  // namespace tk52
