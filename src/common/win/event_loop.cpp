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

int EventLoop::run() {
  while (!quitting_) {
    if (!dispatch_waiting_messages()) break;
    take_wakes();
    draw_if_due();
    if (!quitting_) sleep();
  }
  return exit_code_;
}

void EventLoop::quit(int exit_code) {
  if (quitting_) return;
  quitting_ = true;
  exit_code_ = exit_code;
  // Not WM_QUIT: one left in the queue would end the thread's next loop too.
  SetEvent(wake_event_->get());
}

void EventLoop::draw_if_due() {
  take_wakes();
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

void EventLoop::sleep() {
  const HANDLE event = wake_event_->get();
  const DWORD timeout = timeout_ms(frames_.wait(Clock::now()));
  if (MsgWaitForMultipleObjectsEx(1, &event, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE) == WAIT_OBJECT_0) {
    frames_.request_now();
  }
}

}  // namespace tavrel::win
