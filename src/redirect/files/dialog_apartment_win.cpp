#include "redirect/files/dialog_apartment_win.hpp"

#include <objbase.h>

#include <chrono>

#include "common/base/process.hpp"
#include "common/win/com.hpp"

namespace tavrel::files {

namespace {

constexpr auto kCancelEvery = std::chrono::milliseconds(50);

// Answers Cancel in every window the thread shows: its dialog, or a message box a dialog opened.
void cancel_windows_of(DWORD thread_id) {
  EnumThreadWindows(
      thread_id,
      [](HWND window, LPARAM) -> BOOL {
        if (IsWindowVisible(window)) PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
      },
      0);
}

}  // namespace

DialogApartment::DialogApartment() : thread_([this] { serve(); }) {}

DialogApartment::~DialogApartment() { stop(); }

bool DialogApartment::post(std::function<void()> work) { return queue({std::move(work), nullptr}); }

bool DialogApartment::run(std::function<void()> work) {
  auto waiter = std::make_shared<Waiter>();
  if (!queue({std::move(work), waiter})) return false;
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [&] { return waiter->over; });
  return waiter->ran;
}

bool DialogApartment::queue(Job job) {
  const std::scoped_lock lock(mutex_);
  if (stopping_) return false;
  jobs_.push_back(std::move(job));
  wake_.notify_all();
  return true;
}

void DialogApartment::stop() {
  {
    const std::scoped_lock lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (const Job& job : jobs_) {
      if (job.waiter) job.waiter->over = true;
    }
    jobs_.clear();
    wake_.notify_all();
  }
  // The work under way may be a dialog that waits for the person; it is cancelled until the thread is out, since
  // a dialog that was still opening misses the first cancel.
  while (!ended_.load()) {
    if (const DWORD id = thread_id_.load()) cancel_windows_of(id);
    std::this_thread::sleep_for(kCancelEvery);
  }
  thread_.join();
}

void DialogApartment::serve() {
  thread_id_.store(GetCurrentThreadId());
  name_this_thread("file-picker");
  {
    // Each dialog enters the apartment again for its call, which only counts up and down while this one stays.
    const win::Apartment apartment(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    for (;;) {
      Job job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) break;
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job.work();
      const std::scoped_lock lock(mutex_);
      if (job.waiter) job.waiter->over = job.waiter->ran = true;
      wake_.notify_all();
    }
  }
  ended_.store(true);
}

}  // namespace tavrel::files
