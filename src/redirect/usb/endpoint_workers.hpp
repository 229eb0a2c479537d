#pragma once

#include <functional>
#include <map>
#include <memory>

#include "common/base/error.hpp"
#include "redirect/usb/usb_device.hpp"
#include "transport/async/wake_list.hpp"

// One thread per used endpoint of a lent device, so that transfers on different endpoints run side by side and
// those of one endpoint in the order they came. Owned by the serving task; the threads own what they use and end
// after the requests already queued for them once this is gone.
namespace tavrel::usb {

using ReplySink = std::function<void(UsbIpReply)>;  // thread-safe; drops what can no longer be sent

class EndpointWorkers {
 public:
  EndpointWorkers(std::shared_ptr<UsbDevice> device, std::shared_ptr<ServeTable> table, ReplySink replies);
  ~EndpointWorkers();
  EndpointWorkers(const EndpointWorkers&) = delete;
  EndpointWorkers& operator=(const EndpointWorkers&) = delete;

  // Whether another request may be queued now; a desktop that outruns the device waits until one may.
  bool has_room(const Submit& submit) const;
  // The same for first_ready: woken whenever a worker takes a request up.
  struct Room {
    const EndpointWorkers& workers;
    const Submit& submit;
    bool ready() const { return workers.has_room(submit); }
    WakeList& wakes() const { return *workers.room_freed_; }
  };
  Room room_for(const Submit& submit) const { return {*this, submit}; }
  // Queues a submit that the table holds. Fails when its endpoint's thread could not start or has ended.
  Result<> submit(Submit submit, CancelFlag cancel);

  class Queue;

 private:
  std::shared_ptr<UsbDevice> device_;
  std::shared_ptr<ServeTable> table_;
  ReplySink replies_;
  std::shared_ptr<QueueBudget> budget_ = std::make_shared<QueueBudget>();
  std::shared_ptr<WakeList> room_freed_ = std::make_shared<WakeList>();  // the workers' threads wake it
  std::map<uint8_t, std::shared_ptr<Queue>> queues_;
};

}  // namespace tavrel::usb
