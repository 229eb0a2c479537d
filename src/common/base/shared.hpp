#pragma once

#include <utility>

#include "common/base/thread_annotations.hpp"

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
    explicit Guard(Shared& shared) : lock_(shared.mutex_), value_(shared.value_) {}

    MutexLock lock_;
    T& value_;
  };

  Shared() = default;
  explicit Shared(T value) : value_(std::move(value)) {}

  // The guard holds the lock for as long as it lives, and only it reaches the value; the analysis follows a lock
  // taken and let go within one function, not one handed out inside a returned object.
  Guard lock() TAVREL_NO_THREAD_SAFETY_ANALYSIS { return Guard(*this); }

  T get() const {
    const MutexLock lock(mutex_);
    return value_;
  }

  // The old value is destroyed outside the lock.
  T exchange(T value) {
    const MutexLock lock(mutex_);
    return std::exchange(value_, std::move(value));
  }
  void set(T value) { exchange(std::move(value)); }
  T take() { return exchange(T{}); }

 private:
  mutable Mutex mutex_;
  T value_ TAVREL_GUARDED_BY(mutex_){};
};

}  // namespace tavrel
