#pragma once

#include <asio/this_coro.hpp>

#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "transport/async/wake_list.hpp"

namespace tavrel {

inline constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

namespace detail {

template <class T>
struct ChannelState {
  explicit ChannelState(size_t capacity) : capacity(capacity) {}

  std::mutex mutex;
  std::deque<T> queue;
  size_t capacity;
  size_t senders = 1;
  bool receiver_gone = false;
  WakeList readable;  // the receiver
  WakeList writable;  // senders waiting for room
};

}  // namespace detail

// Many senders, one receiver, on any threads. It closes when every sender is gone (the receiver still takes what
// was queued) or when the receiver is gone (a send then hands its message back).
template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(const Sender& other) : state_(other.state_) {
    const std::scoped_lock lock(state_->mutex);
    ++state_->senders;
  }
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() {
    if (!state_) return;
    {
      const std::scoped_lock lock(state_->mutex);
      --state_->senders;
    }
    state_->readable.wake_all();
  }

  // Queues the message unless the channel is full or closed; otherwise hands it back.
  std::expected<void, T> try_send(T message) {
    {
      const std::scoped_lock lock(state_->mutex);
      if (state_->receiver_gone || state_->queue.size() >= state_->capacity) return std::unexpected(std::move(message));
      state_->queue.push_back(std::move(message));
    }
    state_->readable.wake_all();
    return {};
  }

  // Waits for room. Fails, handing the message back, when the receiver is gone.
  Task<std::expected<void, T>> send(T message) {
    auto park = Park::create(co_await asio::this_coro::executor);
    const ParkedOn parked(state_->writable, park);
    for (;;) {
      {
        const std::scoped_lock lock(state_->mutex);
        if (state_->receiver_gone) co_return std::unexpected(std::move(message));
        if (state_->queue.size() < state_->capacity) {
          state_->queue.push_back(std::move(message));
          break;
        }
      }
      co_await park->wait();
    }
    state_->readable.wake_all();
    co_return std::expected<void, T>{};
  }

  bool is_closed() const {
    const std::scoped_lock lock(state_->mutex);
    return state_->receiver_gone;
  }

  // Whether a try_send now would queue its message. Only a lone sender can rely on the answer: the receiver only
  // ever makes room.
  bool has_room() const {
    const std::scoped_lock lock(state_->mutex);
    return !state_->receiver_gone && state_->queue.size() < state_->capacity;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

// Ready once every sender of a channel is gone, whatever is still queued, and taking nothing: for a step that comes
// before the receiver's owner reads the messages and must stop as soon as no more can come. It holds the channel, not
// the receiver, so it goes on watching wherever the receiver is moved.
template <class T>
class SendersGone {
 public:
  explicit SendersGone(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}

  bool ready() const {
    const std::scoped_lock lock(state_->mutex);
    return state_->senders == 0;
  }
  WakeList& wakes() const { return state_->readable; }  // the last sender wakes it as it goes

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  ~Receiver() {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed outside the lock
    {
      const std::scoped_lock lock(state_->mutex);
      state_->receiver_gone = true;
      dropped.swap(state_->queue);
    }
    state_->writable.wake_all();
  }

  // Whether a message waits to be taken, asked from any thread for as long as the answer is kept: for whoever
  // decides whether to give the receiver's thread up to it.
  std::function<bool()> waiting_probe() const {
    return [state = state_] {
      const std::scoped_lock lock(state->mutex);
      return !state->queue.empty();
    };
  }
  SendersGone<T> senders_gone() const { return SendersGone<T>(state_); }
  // The next message, if one is queued.
  std::optional<T> try_receive() {
    std::optional<T> message;
    {
      const std::scoped_lock lock(state_->mutex);
      if (state_->queue.empty()) return std::nullopt;
      message.emplace(std::move(state_->queue.front()));
      state_->queue.pop_front();
    }
    state_->writable.wake_all();
    return message;
  }

  // The next message, or nothing once every sender is gone and the queue is empty. Cancelling the wait takes
  // nothing from the channel.
  Task<std::optional<T>> receive() {
    auto park = Park::create(co_await asio::this_coro::executor);
    const ParkedOn parked(state_->readable, park);
    for (;;) {
      if (auto message = try_receive()) co_return message;
      if (is_finished()) co_return std::nullopt;
      co_await park->wait();
    }
  }

  // A message is queued, or none will come: a receive would not wait.
  bool ready() const {
    const std::scoped_lock lock(state_->mutex);
    return !state_->queue.empty() || state_->senders == 0;
  }
  WakeList& wakes() const { return state_->readable; }

  bool is_finished() const {
    const std::scoped_lock lock(state_->mutex);
    return state_->queue.empty() && state_->senders == 0;
  }

  size_t queued() const {
    const std::scoped_lock lock(state_->mutex);
    return state_->queue.size();
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel(size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>(capacity);
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace tavrel
