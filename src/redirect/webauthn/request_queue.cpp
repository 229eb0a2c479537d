#include "redirect/webauthn/request_queue.hpp"

namespace tavrel::webauthn {

RequestQueue::Put RequestQueue::try_put(CallRequest request) {
  {
    const std::scoped_lock lock(mutex_);
    if (worker_gone_) return Put::WorkerGone;
    if (waiting_.size() >= kCapacity) return Put::Full;
    waiting_.push_back(std::move(request));
  }
  arrived_.notify_one();
  return Put::Queued;
}

std::optional<CallRequest> RequestQueue::take() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return !waiting_.empty() || reader_gone_; });
  if (waiting_.empty()) return std::nullopt;
  CallRequest request = std::move(waiting_.front());
  waiting_.pop_front();
  return request;
}

void RequestQueue::reader_gone() {
  {
    const std::scoped_lock lock(mutex_);
    reader_gone_ = true;
  }
  arrived_.notify_all();
}

void RequestQueue::worker_gone() {
  const std::scoped_lock lock(mutex_);
  worker_gone_ = true;
  waiting_.clear();
}

}  // namespace tavrel::webauthn
