#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tavrel {

// An unbounded queue from any number of sending threads to one receiving thread, which never waits on it. Each end
// tells when the other has gone: a send to a dropped receiver fails, and a receiver learns when every sender has
// gone and nothing is left.
template <class T>
class Channel {
  struct State {
    std::mutex mutex;
    std::deque<T> items;
    size_t senders = 0;
    bool receiver_gone = false;
  };

 public:
  class Sender {
   public:
    Sender(const Sender& other) : state_(other.state_) { join(); }
    Sender(Sender&& other) noexcept = default;
    Sender& operator=(Sender other) noexcept {
      std::swap(state_, other.state_);
      return *this;
    }
    ~Sender() {
      if (!state_) return;
      const std::scoped_lock lock(state_->mutex);
      --state_->senders;
    }

    // False when the receiver has gone; the item is dropped then.
    bool send(T item) const {
      const std::scoped_lock lock(state_->mutex);
      if (state_->receiver_gone) return false;
      state_->items.push_back(std::move(item));
      return true;
    }

   private:
    friend Channel;
    explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) { join(); }
    void join() {
      const std::scoped_lock lock(state_->mutex);
      ++state_->senders;
    }

    std::shared_ptr<State> state_;
  };

  class Receiver {
   public:
    // A receiver that nobody can send to.
    Receiver() : state_(std::make_shared<State>()) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&&) noexcept = default;
    Receiver(const Receiver&) = delete;
    ~Receiver() {
      if (!state_) return;
      const std::scoped_lock lock(state_->mutex);
      state_->receiver_gone = true;
      state_->items.clear();
    }

    // The oldest item, without waiting.
    std::optional<T> try_receive() {
      const std::scoped_lock lock(state_->mutex);
      if (state_->items.empty()) return std::nullopt;
      T item = std::move(state_->items.front());
      state_->items.pop_front();
      return item;
    }

    // Whether nothing is waiting and nothing more can come.
    bool finished() const {
      const std::scoped_lock lock(state_->mutex);
      return state_->items.empty() && state_->senders == 0;
    }

   private:
    friend Channel;
    explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
  };

  static std::pair<Sender, Receiver> open() {
    auto state = std::make_shared<State>();
    return {Sender(state), Receiver(state)};
  }
};

}  // namespace tavrel
