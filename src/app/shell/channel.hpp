// A channel with one sending and one receiving end, for values handed from another thread to
// the interface thread. The receiver never waits; it learns when the sender has gone.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace vx {

template <class T>
class Channel {
    struct State {
        std::mutex mutex;
        std::deque<T> items;
        bool sender_alive = true;
    };

public:
    class Sender {
    public:
        explicit Sender(std::shared_ptr<State> s) : state_(std::move(s)) {}
        Sender(Sender&& o) noexcept : state_(std::move(o.state_)) {}
        Sender& operator=(Sender&& o) noexcept {
            if (this != &o) {
                hang_up();
                state_ = std::move(o.state_);
            }
            return *this;
        }
        Sender(const Sender&) = delete;
        Sender& operator=(const Sender&) = delete;
        ~Sender() { hang_up(); }
        // False when the receiving end is gone; the value is dropped then.
        bool send(T value) {
            if (state_.use_count() < 2) return false;
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->items.push_back(std::move(value));
            return true;
        }

    private:
        // The receiver learns that no value will come.
        void hang_up() {
            if (!state_) return;
            std::lock_guard<std::mutex> lock(state_->mutex);
            state_->sender_alive = false;
        }
        std::shared_ptr<State> state_;
    };

    enum class Poll : std::uint8_t { Value, Empty, Disconnected };

    class Receiver {
    public:
        Receiver() = default;
        explicit Receiver(std::shared_ptr<State> s) : state_(std::move(s)) {}
        // Never waits.
        Poll try_receive(T& out) {
            if (!state_) return Poll::Disconnected;
            std::lock_guard<std::mutex> lock(state_->mutex);
            if (!state_->items.empty()) {
                out = std::move(state_->items.front());
                state_->items.pop_front();
                return Poll::Value;
            }
            return state_->sender_alive ? Poll::Empty : Poll::Disconnected;
        }

    private:
        std::shared_ptr<State> state_;
    };

    static std::pair<Sender, Receiver> make() {
        auto s = std::make_shared<State>();
        return {Sender(s), Receiver(s)};
    }
};

}  // namespace vx
