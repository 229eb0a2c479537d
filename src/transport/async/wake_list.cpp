#include "transport/async/wake_list.hpp"

#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace tavrel {

// A channel of one buffered signal: sending from any thread is safe, and a signal sent before the wait stays.
struct Park::Slot {
  explicit Slot(Executor executor) : signal(std::move(executor), 1) {}
  asio::experimental::concurrent_channel<void(asio::error_code)> signal;
};

Park::Park(Executor executor) : slot_(std::make_unique<Slot>(std::move(executor))) {}
Park::~Park() = default;

void Park::wake() { slot_->signal.try_send(asio::error_code{}); }

Task<void> Park::wait() { co_await slot_->signal.async_receive(asio::use_awaitable); }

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
