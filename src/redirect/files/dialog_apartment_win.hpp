#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One long-lived thread, "file-picker", in a single-threaded COM apartment, that shows the file dialogs one after
// another for as long as the file front end lives. A thread that enters an apartment and leaves it again leaves the
// apartment's endpoint (a named pipe and an event) behind on some systems, one more per dialog over a long session;
// an apartment that stays costs that once. Any thread posts work; it runs on the apartment's thread in the order
// posted. Nothing outside calls into the apartment, so it pumps messages only while a dialog is open.
namespace tavrel::files {

class DialogApartment {
 public:
  DialogApartment();
  DialogApartment(const DialogApartment&) = delete;
  DialogApartment& operator=(const DialogApartment&) = delete;
  ~DialogApartment();  // stops, then joins the thread

  // Queues `work`; false, and it is dropped, once the apartment stops.
  bool post(std::function<void()> work);
  // Runs `work` on the apartment's thread and waits for it; false when it was dropped because the apartment stops.
  bool run(std::function<void()> work);
  // Drops the work that waits, cancels the dialog that is open and lets the thread end. Waiters in run() return.
  void stop();

 private:
  struct Waiter {
    bool over = false;
    bool ran = false;
  };
  struct Job {
    std::function<void()> work;
    std::shared_ptr<Waiter> waiter;  // of run(), none for post()
  };

  bool queue(Job job);
  void serve();

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::atomic<DWORD> thread_id_ = 0;
  std::atomic<bool> ended_ = false;
  std::jthread thread_;  // last: it starts once the rest is ready
};

}  // namespace tavrel::files
