#pragma once

#include <atomic>
#include <source_location>
#include <string_view>
#include <thread>

// The check behind a header's "owned by the window thread": a member of the class, checked at the top of each of its
// public calls. It belongs to the thread of its first check and ends the process, naming the class and the call,
// when another thread calls. It checks in every build, the release build included: a check costs one read of the
// thread's id and one compare, so it sits on each public call, never inside a loop over pixels or bytes. A copy or a
// move belongs to no thread until its own first check, so an object may be made on one thread and handed to its
// owner.
namespace tavrel {

class ThreadOwner {
 public:
  explicit ThreadOwner(std::string_view owner) : owner_(owner) {}
  ThreadOwner(const ThreadOwner& other) noexcept : owner_(other.owner_) {}
  ThreadOwner& operator=(const ThreadOwner&) noexcept { return *this; }  // the object keeps its thread

  // Aborts when the caller is not the owning thread; the first call makes its thread the owner.
  void check(std::source_location call = std::source_location::current()) const {
    if (thread_.load(std::memory_order_relaxed) != std::this_thread::get_id()) claim(call);
  }
  // The object passes to another thread, which becomes its owner at its next check.
  void let_go() { thread_.store(std::thread::id(), std::memory_order_relaxed); }

 private:
  void claim(std::source_location call) const;

  std::string_view owner_;
  mutable std::atomic<std::thread::id> thread_{};
};

}  // namespace tavrel
