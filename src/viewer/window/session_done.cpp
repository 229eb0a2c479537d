#include "viewer/window/session_done.hpp"

namespace tavrel::window {

void SessionDone::start() {
  const std::scoped_lock lock(mutex_);
  started_ = true;
}

void SessionDone::set_stopper(std::function<void()> stop) {
  const std::scoped_lock lock(mutex_);
  stop_ = std::move(stop);
}

void SessionDone::finish() {
  {
    const std::scoped_lock lock(mutex_);
    finished_ = true;
    stop_ = nullptr;
  }
  ended_.notify_all();
}

void SessionDone::stop() {
  // Called under the lock, so that the runtime cannot go away between the look and the call.
  const std::scoped_lock lock(mutex_);
  if (stop_) stop_();
}

bool SessionDone::wait_for(Duration limit) {
  std::unique_lock lock(mutex_);
  return ended_.wait_for(lock, limit, [&] { return finished_ || !started_; });
}

}  // namespace tavrel::window
