#pragma once

#include <mutex>
#include <utility>

namespace tavrel {

// A value that several threads use, reachable only under its lock. Hold the lock for one copy or one change.
template <class T>
class Shared {
 public:
  class Guard {
   public:
    T* operator->() const { return &value_; }
    T& operator*() const { return value_; }

   private:
    friend Shared;
    Guard(std::mutex& mutex, T& value) : lock_(mutex), value_(value) {}

    std::scoped_lock<std::mutex> lock_;
    T& value_;
  };

  Shared() = default;
  explicit Shared(T value) : value_(std::move(value)) {}

  Guard lock() { return {mutex_, value_}; }

  T get() const {
    const std::scoped_lock lock(mutex_);
    return value_;
  }

  // The old value is destroyed outside the lock.
  T exchange(T value) {
    const std::scoped_lock lock(mutex_);
    return std::exchange(value_, std::move(value));
  }
  void set(T value) { exchange(std::move(value)); }
  T take() { return exchange(T{}); }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace tavrel
