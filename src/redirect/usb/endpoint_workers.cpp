#include "redirect/usb/endpoint_workers.hpp"

#include <condition_variable>
#include <deque>
#include <format>
#include <mutex>
#include <system_error>

#include "common/base/detached_thread.hpp"
#include "common/base/process.hpp"

namespace tavrel::usb {

struct EndpointRequest {
  Submit submit;
  CancelFlag cancel;
};

class EndpointWorkers::Queue {
 public:
  bool put(EndpointRequest request) {
    {
      const std::scoped_lock lock(mutex_);
      if (worker_gone_) return false;
      waiting_.push_back(std::move(request));
    }
    arrived_.notify_one();
    return true;
  }

  std::optional<EndpointRequest> take() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return !waiting_.empty() || closed_; });
    if (waiting_.empty()) return std::nullopt;
    EndpointRequest request = std::move(waiting_.front());
    waiting_.pop_front();
    return request;
  }

  void close() {
    {
      const std::scoped_lock lock(mutex_);
      closed_ = true;
    }
    arrived_.notify_all();
  }

  void worker_gone() {
    const std::scoped_lock lock(mutex_);
    worker_gone_ = true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<EndpointRequest> waiting_;
  bool closed_ = false;
  bool worker_gone_ = false;
};

namespace {

// What a queued request holds, or will: its OUT payload, or the IN data its transfer may bring back.
size_t request_bytes(const Submit& submit) {
  return submit.out.size() + (submit.is_in() ? size_t{submit.transfer_buffer_length} : 0);
}

struct WorkerParts {
  std::shared_ptr<UsbDevice> device;
  std::shared_ptr<ServeTable> table;
  std::shared_ptr<QueueBudget> budget;
  std::shared_ptr<WakeList> room_freed;
  ReplySink replies;
};

void endpoint_worker(const std::shared_ptr<EndpointWorkers::Queue>& queue, const WorkerParts& parts) {
  while (auto request = queue->take()) {
    parts.budget->give_back(request_bytes(request->submit));
    parts.room_freed->wake_all();
    const uint32_t seqnum = request->submit.seqnum;
    if (!parts.table->start(seqnum)) continue;  // unlinked while it waited: answered already
    Outcome outcome = carry_out(request->submit, *parts.device, *parts.table, request->cancel);
    parts.replies(parts.table->finished(seqnum, submit_result(request->submit, std::move(outcome))));
  }
  queue->worker_gone();
}

}  // namespace

EndpointWorkers::EndpointWorkers(std::shared_ptr<UsbDevice> device, std::shared_ptr<ServeTable> table,
                                 ReplySink replies)
    : device_(std::move(device)), table_(std::move(table)), replies_(std::move(replies)) {}

EndpointWorkers::~EndpointWorkers() {
  for (auto& [key, queue] : queues_) queue->close();
}

bool EndpointWorkers::has_room(const Submit& submit) const { return budget_->fits(request_bytes(submit)); }

Result<> EndpointWorkers::submit(Submit submit, CancelFlag cancel) {
  const uint8_t key = endpoint_key(submit);
  auto& queue = queues_[key];
  if (!queue) {
    queue = std::make_shared<Queue>();
    try {
      start_detached([queue, parts = WorkerParts{device_, table_, budget_, room_freed_, replies_}, key] {
        name_this_thread(std::format("usb-ep-{:02x}", key));
        endpoint_worker(queue, parts);
      });
    } catch (const std::system_error&) {
      queue->worker_gone();
    }
  }
  const size_t bytes = request_bytes(submit);
  budget_->take(bytes);
  if (!queue->put({std::move(submit), std::move(cancel)})) {
    budget_->give_back(bytes);
    return fail("an endpoint's worker stopped");
  }
  return {};
}

}  // namespace tavrel::usb
