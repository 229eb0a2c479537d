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

struct Park::Slot {
  explicit Slot(const Executor& executor) : executor(executor), timer(executor) {}

  // Under the mutex. Cancels the owner's wait for a wake; on the owner's thread only.
  void cancel_wait() {
    if (!waiting || wake_cancelled) return;
    wake_cancelled = true;
    timer.cancel();
  }

  // Ends a wait on every way out of it, a runtime torn down that destroys the waiting frame included, so that no
  // later wake posts to that runtime.
  struct Waiting {
    Slot& slot;
    ~Waiting() {
      const std::scoped_lock lock(slot.mutex);
      slot.waiting = false;
    }
  };

  Executor executor;
  asio::steady_timer timer;  // touched on the owner's thread only
  std::mutex mutex;
  bool woken = false;    // a wake that no wait has taken yet
  bool waiting = false;  // the owner is in a wait on the timer
  bool wake_cancelled = false;
  std::thread::id owner;
};

Park::Park(Executor executor) : slot_(std::make_shared<Slot>(std::move(executor))) {}
Park::~Park() = default;

void Park::wake() {
  const std::scoped_lock lock(slot_->mutex);
  slot_->woken = true;
  if (!slot_->waiting || slot_->wake_cancelled) return;
  if (slot_->owner == std::this_thread::get_id()) {
    slot_->cancel_wait();
    return;
  }
  asio::post(slot_->executor, [slot = slot_] {
    const std::scoped_lock lock(slot->mutex);
    if (slot->woken) slot->cancel_wait();
  });
}

Task<void> Park::wait() { co_await wait_until(std::nullopt); }

Task<bool> Park::wait_until(std::optional<Instant> deadline) {
  Slot& slot = *slot_;
  {
    const std::scoped_lock lock(slot.mutex);
    if (slot.woken) {
      slot.woken = false;
      co_return true;
    }
    slot.waiting = true;
    slot.wake_cancelled = false;
    slot.owner = std::this_thread::get_id();
  }
  std::error_code waited;
  {
    const Slot::Waiting wait_ends{slot};
    slot.timer.expires_at(deadline.value_or(Instant::max()));
    std::tie(waited) = co_await slot.timer.async_wait(asio::as_tuple(asio::use_awaitable));
  }
  const std::scoped_lock lock(slot.mutex);
  if (waited == asio::error::operation_aborted && !slot.wake_cancelled) {
    throw std::system_error(waited);  // cancelled from outside
  }
  const bool woken = std::exchange(slot.woken, false);
  co_return woken;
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
