// Object events: raised synchronously to every listener in connection order.
//
// Arguments are passed by reference, so a listener that changes one is seen by
// the raiser afterwards. A listener may connect or disconnect listeners, or
// destroy the object that owns the signal, while the signal is being raised:
//  - a listener disconnected during a raise is not called later in that raise;
//  - a listener connected during a raise is first called by the next raise;
//  - the signal's own bookkeeping outlives the owner until the raise returns.
// Raising allocates nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tk52 {

namespace detail {

class SignalCore {
  public:
    struct SlotBase {
        virtual ~SlotBase() = default;
        std::uint64_t id = 0;
        bool alive = true;
    };

    void disconnect(std::uint64_t id) {
        for (auto& s : slots_) {
            if (s->id == id) s->alive = false;
        }
        compact();
    }
    bool empty() const {
        for (const auto& s : slots_)
            if (s->alive) return false;
        return true;
    }

  protected:
    void compact() {
        if (depth_ != 0) return;
        std::erase_if(slots_, [](const std::unique_ptr<SlotBase>& s) { return !s->alive; });
    }
    std::vector<std::unique_ptr<SlotBase>> slots_;
    std::uint64_t nextId_ = 1;
    int depth_ = 0;
};

}  // namespace detail

// A listener's registration. Disconnects when destroyed (move-only), so an
// object that keeps its Connections as members stops listening when released.
class Connection {
  public:
    Connection() = default;
    Connection(std::weak_ptr<detail::SignalCore> core, std::uint64_t id)
        : core_(std::move(core)), id_(id) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Connection(Connection&& o) noexcept : core_(std::move(o.core_)), id_(std::exchange(o.id_, 0)) {}
    Connection& operator=(Connection&& o) noexcept {
        if (this != &o) {
            disconnect();
            core_ = std::move(o.core_);
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    ~Connection() { disconnect(); }

    void disconnect() {
        if (id_ == 0) return;
        if (auto core = core_.lock()) core->disconnect(id_);
        id_ = 0;
        core_.reset();
    }
    bool connected() const { return id_ != 0 && !core_.expired(); }

  private:
    std::weak_ptr<detail::SignalCore> core_;
    std::uint64_t id_ = 0;
};

template <typename... Args>
class Signal {
  public:
    using Handler = std::function<void(Args&...)>;

    Signal() : core_(std::make_shared<Core>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Connection connect(Handler fn) { return core_->add(std::move(fn), core_); }

    void raise(Args&... args) {
        std::shared_ptr<Core> keep = core_;  // a listener may destroy our owner
        keep->raise(args...);
    }

    bool hasListeners() const { return !core_->empty(); }

  private:
    class Core : public detail::SignalCore {
      public:
        struct Slot : SlotBase {
            Handler fn;
        };
        Connection add(Handler fn, const std::shared_ptr<Core>& self) {
            auto slot = std::make_unique<Slot>();
            slot->id = nextId_++;
            slot->fn = std::move(fn);
            const auto id = slot->id;
            slots_.push_back(std::move(slot));
            return Connection(std::weak_ptr<detail::SignalCore>(self), id);
        }
        void raise(Args&... args) {
            ++depth_;
            const std::size_t n = slots_.size();  // later listeners wait for the next raise
            for (std::size_t i = 0; i < n; ++i) {
                auto* slot = static_cast<Slot*>(slots_[i].get());
                if (slot->alive) slot->fn(args...);
            }
            --depth_;
            compact();
        }
    };

    std::shared_ptr<Core> core_;
};

}  // namespace tk52
