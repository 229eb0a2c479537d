#pragma once

#include <atomic>
#include <source_location>
#include <string_view>
#include <thread>

// The check behind a header's "owned by the window thread": a member of the class, checked at the top of each of its
// public calls. It belongs to the thread of its first check and ends the process, naming the class and the call,
// when another thread calls. In a release build (NDEBUG) it holds nothing and checks nothing. A copy or a move
// belongs to no thread until its own first check, so an object may be made on one thread and handed to its owner.
namespace tavrel {

#ifdef NDEBUG

class ThreadOwner {
 public:
  explicit constexpr ThreadOwner(std::string_view) {}
  void check(std::source_location = std::source_location::current()) const {}
  void let_go() {}
};

#else

class ThreadOwner {
 public:
  explicit ThreadOwner(std::string_view owner) : owner_(owner) {}
  ThreadOwner(const ThreadOwner& other) : owner_(other.owner_) {}
  ThreadOwner& operator=(const ThreadOwner&) { return *this; }  // the object keeps its thread

  // Aborts when the caller is not the owning thread; the first call makes its thread the owner.
  void check(std::source_location call = std::source_location::current()) const;
  // The object passes to another thread, which becomes its owner at its next check.
  void let_go() { thread_.store(std::thread::id(), std::memory_order_relaxed); }

 private:
  std::string_view owner_;
  mutable std::atomic<std::thread::id> thread_{};
};

#endif

}  // namespace tavrel
