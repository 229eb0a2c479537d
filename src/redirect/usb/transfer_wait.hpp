#pragma once

#include <functional>

#include "common/base/time.hpp"
#include "redirect/usb/serve_table.hpp"

// How an endpoint thread waits for a transfer that the driver took as pending: in short slices, so that a cancel
// is seen within one of them; the transfer is aborted once, and given up when the driver has not finished it some
// time after the abort. Without a cancel the wait has no end, as a device may well send nothing for hours.
namespace tavrel::usb {

inline constexpr Duration kWaitSlice = std::chrono::milliseconds(50);
inline constexpr Duration kAbortGrace = std::chrono::seconds(10);

class PendingTransfer {
 public:
  virtual ~PendingTransfer() = default;
  virtual bool wait(Duration slice) = 0;  // true once the driver has finished the transfer
  virtual void abort() = 0;
  virtual Instant now() const = 0;
};

enum class WaitEnd { Finished, GaveUp };
WaitEnd wait_for_transfer(PendingTransfer& transfer, const CancelFlag& cancel);

}  // namespace tavrel::usb
