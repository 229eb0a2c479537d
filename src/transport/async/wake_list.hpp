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
// another to take, so a wait holds no operation of the runtime's that a wake would have to cancel. A wake posts the
// resumption of its wait to the owner's runtime, once however many more come before the wait resumes, so that the
// wait resumes where the first wake put it in the runtime's queue, behind the work queued before it, and never
// inside the wake, whose caller may be in the middle of something. Inside a HeldWakes the wakes on its thread share one
// closure, posted as it ends. The deadlines of a runtime's waits share one timer, set for the earliest of them or
// earlier, so that a wait that a wake ends leaves nothing to cancel. A park may outlive its runtime (a waker elsewhere
// can hold it last): the runtime's end lets go of every wait on it, and a later wake touches nothing of the runtime.
//
// Parks serve a runtime run by one thread, whose order is the runtime's: a runtime with workers ends the process at
// its first wait, timer or HeldWakes on a second thread, rather than resume waits out of their order.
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

// While it lives, the wakes on this thread of waits on the given runtime are held, and as it ends one closure is
// posted that resumes those waits in the order of their wakes: for a loop that wakes many waits in one pass, such as
// a batch of received packets, which then pays one hand-off through the runtime's queue rather than one a wake. The
// waits resume behind whatever queued on the runtime before the closure, work that other threads queued while the
// pass ran included. One at a time on a thread: an inner one holds nothing, and the outer one posts all.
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
