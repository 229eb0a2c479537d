#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/base/time.hpp"
#include "transport/async/task.hpp"

namespace tavrel {

// One coroutine parked until something it waits for may have happened. A wake that comes before the wait is kept,
// so none is lost between a test and the park. Any thread may wake it; only its owner waits on it, on the one thread
// that runs its executor.
//
// Each hand-off through the runtime's queue is, on Windows, a trip to the system's completion port to post and
// another to take, so a wait holds no operation of the runtime's that a wake would have to cancel. A wake on the
// owner's thread has its wait resumed by one closure posted for every wait woken before it runs, or, inside a
// HeldWakes, as that ends; never inside the wake, whose caller may be in the middle of something. A wake from
// elsewhere posts one closure to the owner, however many wakes come before it runs. The deadlines of a runtime's
// waits share one timer, set again only for a deadline earlier than its own, so that a wait that a wake ends leaves
// nothing to cancel. A park may outlive its runtime (a waker elsewhere can hold it last): the runtime's end lets go
// of every wait on it, and a later wake touches nothing of the runtime.
class Park {
 public:
  explicit Park(Executor executor);
  ~Park();
  static std::shared_ptr<Park> create(Executor executor) { return std::make_shared<Park>(std::move(executor)); }

  void wake();

  // Returns at the first wake since the last wait. Cancelling it (a deadline around it, or the session's end)
  // throws asio's operation_aborted, as every cancelled Task does. A wait whose race another branch won may still
  // have taken a wake, so a waiter looks again at what it waits for rather than trusting the wake.
  Task<void> wait();
  // The same, or false once the deadline has passed without a wake.
  Task<bool> wait_until(std::optional<Instant> deadline);

  struct Slot;

 private:
  std::shared_ptr<Slot> slot_;  // shared with a closure posted from another thread, and with the runtime's waits
};

class ParkedWaits;

// While it lives, the wakes on this thread of waits on the given runtime are held, and those waits resumed in the
// order of their wakes as it ends, at no cost of the runtime's queue: for a loop that wakes many waits in one pass,
// such as a batch of received packets. What it resumes runs where it ends, so it ends where nothing of its owner's is
// half done. Waits that those wake in turn wait for the runtime's next turn. One at a time on a thread: an inner one
// holds nothing.
class HeldWakes {
 public:
  explicit HeldWakes(const Executor& executor);
  HeldWakes(const HeldWakes&) = delete;
  HeldWakes& operator=(const HeldWakes&) = delete;
  ~HeldWakes();

 private:
  ParkedWaits* held_ = nullptr;
};

// The parks of everyone waiting on one source: a channel's receiver, its senders waiting for room, a watched value.
// Thread-safe.
class WakeList {
 public:
  void add(std::shared_ptr<Park> park);
  void remove(const Park* park);
  void wake_all();

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<Park>> parks_;
};

// Keeps a park on a list for as long as one wait lasts, on every path out of it.
class ParkedOn {
 public:
  ParkedOn(WakeList& list, std::shared_ptr<Park> park) : list_(list), park_(park.get()) { list.add(std::move(park)); }
  ParkedOn(const ParkedOn&) = delete;
  ParkedOn& operator=(const ParkedOn&) = delete;
  ~ParkedOn() { list_.remove(park_); }

 private:
  WakeList& list_;
  const Park* park_;
};

}  // namespace tavrel
