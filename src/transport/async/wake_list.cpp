#include "transport/async/wake_list.hpp"

#include <asio/as_tuple.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace tavrel {

// What a waker and the waiting owner share, under the mutex. The wait's timer lives in the waiting frame, never here:
// a slot may outlive its runtime (a waker on another thread may hold the last park), and a closure posted to a runtime
// that is torn down before it runs is dropped with its slot, neither of which may touch a timer of that runtime.
struct Park::Slot {
  explicit Slot(Executor executor) : executor(std::move(executor)) {}

  // On the owner's thread only: cancels its wait, unless a wake has already done so.
  void end_wait() {
    if (timer == nullptr || wake_ended) return;
    wake_ended = true;
    timer->cancel();
  }

  // Ends a wait on every way out of it, the frame's destruction with its runtime included, so that no later wake
  // touches the gone timer or posts to the gone runtime.
  struct Waiting {
    // Takes a wake that came before the wait instead of beginning one, in the same look.
    Waiting(Slot& waiting_slot, asio::steady_timer& timer) : slot(waiting_slot) {
      const std::scoped_lock lock(slot.mutex);
      if (std::exchange(slot.woken, false)) return;
      began = true;
      slot.timer = &timer;
      slot.wake_ended = false;
      slot.owner = std::this_thread::get_id();
    }
    Waiting(const Waiting&) = delete;
    Waiting& operator=(const Waiting&) = delete;
    ~Waiting() {
      if (!began) return;
      const std::scoped_lock lock(slot.mutex);
      slot.timer = nullptr;
    }

    Slot& slot;
    bool began = false;
  };

  const Executor executor;
  std::mutex mutex;
  bool woken = false;                   // a wake that no wait has taken yet
  asio::steady_timer* timer = nullptr;  // the owner's wait, while it lasts
  bool wake_ended = false;              // a wake has cancelled that wait
  bool end_posted = false;              // a closure from another thread's wake is on its way to the owner
  std::thread::id owner;
};

Park::Park(Executor executor) : slot_(std::make_shared<Slot>(std::move(executor))) {}
Park::~Park() = default;

void Park::wake() {
  const std::scoped_lock lock(slot_->mutex);
  slot_->woken = true;
  if (slot_->timer == nullptr || slot_->wake_ended) return;
  if (slot_->owner == std::this_thread::get_id()) {
    slot_->end_wait();
    return;
  }
  // One closure serves every wake that comes before it runs; it finds the wake still untaken, or finds no wait.
  if (std::exchange(slot_->end_posted, true)) return;
  asio::post(slot_->executor, [slot = slot_] {
    const std::scoped_lock lock(slot->mutex);
    slot->end_posted = false;
    if (slot->woken) slot->end_wait();
  });
}

Task<void> Park::wait() { co_await wait_until(std::nullopt); }

Task<bool> Park::wait_until(std::optional<Instant> deadline) {
  Slot& slot = *slot_;
  asio::steady_timer timer(slot.executor, deadline.value_or(Instant::max()));
  std::error_code waited;
  {
    const Slot::Waiting waiting(slot, timer);
    if (!waiting.began) co_return true;
    std::tie(waited) = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  const std::scoped_lock lock(slot.mutex);
  if (waited == asio::error::operation_aborted && !slot.wake_ended) {
    throw std::system_error(waited);  // cancelled from outside
  }
  co_return std::exchange(slot.woken, false);
}

void WakeList::add(std::shared_ptr<Park> park) {
  const std::scoped_lock lock(mutex_);
  parks_.push_back(std::move(park));
}

void WakeList::remove(const Park* park) {
  const std::scoped_lock lock(mutex_);
  std::erase_if(parks_, [park](const auto& held) { return held.get() == park; });
}

void WakeList::wake_all() {
  std::vector<std::shared_ptr<Park>> parks;
  {
    const std::scoped_lock lock(mutex_);
    parks = parks_;
  }
  for (const auto& park : parks) park->wake();
}

}  // namespace tavrel
