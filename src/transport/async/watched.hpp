#pragma once

#include <asio/this_coro.hpp>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "transport/async/wake_list.hpp"

namespace tavrel {

namespace detail {

template <class T>
struct WatchedState {
  explicit WatchedState(T value) : value(std::move(value)) {}

  std::mutex mutex;
  T value;
  uint64_t version = 0;
  WakeList changed;
};

}  // namespace detail

// A value that one side sets and any number of watchers follow. A watcher sees the latest value, never a queue of
// the ones it missed. Any thread may set or look.
template <class T>
class Watched {
 public:
  explicit Watched(T initial = T{}) : state_(std::make_shared<detail::WatchedState<T>>(std::move(initial))) {}

  void set(T value) {
    {
      const std::scoped_lock lock(state_->mutex);
      std::swap(state_->value, value);
      ++state_->version;
    }
    state_->changed.wake_all();
  }

  T get() const {
    const std::scoped_lock lock(state_->mutex);
    return state_->value;
  }

  class Watcher {
   public:
    explicit Watcher(std::shared_ptr<detail::WatchedState<T>> state) : state_(std::move(state)) {
      const std::scoped_lock lock(state_->mutex);
      seen_ = state_->version;
    }

    // Changed since this watcher last took the value.
    bool ready() const {
      const std::scoped_lock lock(state_->mutex);
      return state_->version != seen_;
    }
    WakeList& wakes() const { return state_->changed; }

    // The current value, which this watcher has now seen.
    T take() {
      const std::scoped_lock lock(state_->mutex);
      seen_ = state_->version;
      return state_->value;
    }

    // Waits for a value this watcher has not seen, and takes it.
    Task<T> changed() {
      auto park = Park::create(co_await asio::this_coro::executor);
      const ParkedOn parked(state_->changed, park);
      while (!ready()) co_await park->wait();
      co_return take();
    }

   private:
    std::shared_ptr<detail::WatchedState<T>> state_;
    uint64_t seen_ = 0;
  };

  Watcher watch() const { return Watcher(state_); }

 private:
  std::shared_ptr<detail::WatchedState<T>> state_;
};

}  // namespace tavrel
