#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"
#include "common/win/frame_schedule.hpp"
#include "common/win/handle.hpp"

namespace tavrel::win {

// Asks the loop for a frame, from any thread: a publisher that has something new to show calls wake().
class Waker {
 public:
  void wake() const { SetEvent(event_->get()); }

 private:
  friend class EventLoop;
  explicit Waker(std::shared_ptr<const Handle> event) : event_(std::move(event)) {}

  std::shared_ptr<const Handle> event_;
};

// The thread's message loop. It sleeps until a message comes, a Waker wakes it or a scheduled frame is due, and
// never spins. Everything here belongs to the thread that made it; only Waker crosses threads.
class EventLoop {
 public:
  static Result<std::unique_ptr<EventLoop>> create();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  Waker waker() const {
    owner_.check();
    return Waker(wake_event_);
  }
  FrameSchedule& frames() {
    owner_.check();
    return frames_;
  }

  // Called when a frame is due, after the schedule was cleared: it asks again for any frame it still needs.
  void on_frame(std::function<void(Instant now)> draw) {
    owner_.check();
    draw_ = std::move(draw);
  }

  // Runs until quit(); returns its exit code.
  int run();
  void quit(int exit_code);
  bool quitting() const {
    owner_.check();
    return quitting_;
  }

  // Draws a frame if one is due. Windows call this from the timer they hold while a modal loop (a drag, a resize,
  // a native menu) runs in place of run().
  void draw_if_due();

 private:
  explicit EventLoop(Handle wake_event) : wake_event_(std::make_shared<const Handle>(std::move(wake_event))) {}
  void take_wakes();
  void draw_due();
  bool dispatch_waiting_messages();
  bool sleep();

  std::shared_ptr<const Handle> wake_event_;  // auto-reset
  FrameSchedule frames_;
  std::function<void(Instant)> draw_;
  bool quitting_ = false;
  int exit_code_ = 0;
  ThreadOwner owner_{"EventLoop"};
};

}  // namespace tavrel::win
