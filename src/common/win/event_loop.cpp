#include "common/win/event_loop.hpp"

#include <algorithm>

namespace tavrel::win {
namespace {

// MsgWaitForMultipleObjectsEx counts whole milliseconds; rounding down would wake just before the frame is due.
DWORD timeout_ms(std::optional<Duration> wait) {
  if (!wait) return INFINITE;
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
  return static_cast<DWORD>(std::clamp<int64_t>(ms, 0, INFINITE - 1));
}

}  // namespace

Result<std::unique_ptr<EventLoop>> EventLoop::create() {
  auto event = TRY(own(CreateEventW(nullptr, FALSE, FALSE, nullptr)), "making the window's wake event");
  return std::unique_ptr<EventLoop>(new EventLoop(std::move(event)));
}

// Each call into the window system is a round trip to the Wine server or the kernel, and the loop turns every few
// milliseconds while a session lives: a pass asks for messages only when the wait said input came, and the wake
// event is read by that wait alone.
int EventLoop::run() {
  owner_.check();
  bool input = true;  // what came before the loop started
  while (!quitting_) {
    if (input && !dispatch_waiting_messages()) break;
    draw_due();
    if (!quitting_) input = sleep();
  }
  return exit_code_;
}

void EventLoop::quit(int exit_code) {
  owner_.check();
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = exit_code;
  // Not WM_QUIT: one left in the queue would end the thread's next loop too.
  SetEvent(wake_event_->get());
}

void EventLoop::draw_if_due() {
  owner_.check();
  take_wakes();
  draw_due();
}

void EventLoop::draw_due() {
  const Instant now = Clock::now();
  if (!frames_.due(now) || quitting_) return;
  frames_.on_drawn();
  if (draw_) draw_(now);
}

void EventLoop::take_wakes() {
  if (WaitForSingleObject(wake_event_->get(), 0) == WAIT_OBJECT_0) frames_.request_now();
}

// False once WM_QUIT came.
bool EventLoop::dispatch_waiting_messages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      quitting_ = true;
      exit_code_ = static_cast<int>(message.wParam);
      return false;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

// The wait takes the auto-reset wake event itself. Returns whether messages may be waiting: MWMO_INPUTAVAILABLE
// makes it return at once for input already queued, so none is missed by not looking after a timeout or a wake.
bool EventLoop::sleep() {
  const HANDLE event = wake_event_->get();
  const DWORD timeout = timeout_ms(frames_.wait(Clock::now()));
  const DWORD woke = MsgWaitForMultipleObjectsEx(1, &event, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  if (woke == WAIT_OBJECT_0) frames_.request_now();
  return woke != WAIT_OBJECT_0 && woke != WAIT_TIMEOUT;
}

}  // namespace tavrel::win
