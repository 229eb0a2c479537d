#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include "common/base/time.hpp"

namespace tavrel::window {

// The session thread's end, as the window waits for it, and the way to cut the thread short. Shared by the
// window and the thread; any thread may call it.
class SessionDone {
 public:
  // The thread: how to stop its runtime from outside, while it runs; an empty function once it no longer does.
  void start();
  void set_stopper(std::function<void()> stop);
  void finish();

  // The window: stops the runtime if it still runs; waits at most `limit` for the thread's end, which is at once
  // when no thread was started.
  void stop();
  bool wait_for(Duration limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable ended_;
  bool started_ = false;
  bool finished_ = false;
  std::function<void()> stop_;
};

}  // namespace tavrel::window
