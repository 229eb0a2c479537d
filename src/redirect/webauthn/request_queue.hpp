#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "redirect/webauthn/lane_message.hpp"

// The calls waiting for the worker: at most four, as no browser sends more at once. The lane reader puts without
// waiting; the worker thread blocks on taking, and learns when the reader has gone and nothing is left.
namespace tavrel::webauthn {

class RequestQueue {
 public:
  static constexpr size_t kCapacity = 4;

  enum class Put { Queued, Full, WorkerGone };

  Put try_put(CallRequest request);
  std::optional<CallRequest> take();  // nothing once the reader is gone and the queue is empty
  void reader_gone();
  void worker_gone();

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<CallRequest> waiting_;
  bool reader_gone_ = false;
  bool worker_gone_ = false;
};

}  // namespace tavrel::webauthn
