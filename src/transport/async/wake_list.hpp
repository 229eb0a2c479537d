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
// The wait and its deadline are one timer: a wake on the owner's thread cancels it in place, one from elsewhere
// posts the cancel there, once however many wakes come before it runs. Each hand-off through the runtime is a trip to
// the system's completion port, so a wait that raced a wake against a second timer paid for the loser's cancel as
// well, at every park. The timer lives in the waiting frame: a park may outlive its runtime (a waker elsewhere can
// hold it last), and is then woken in vain, touching nothing of the runtime.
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

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;  // shared with a cancel posted from another thread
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
