#include "redirect/usb/transfer_wait.hpp"

#include <optional>

namespace tavrel::usb {

WaitEnd wait_for_transfer(PendingTransfer& transfer, const CancelFlag& cancel) {
  std::optional<Instant> aborted;
  while (!transfer.wait(kWaitSlice)) {
    if (!aborted && cancel && cancel->load()) {
      transfer.abort();
      aborted = transfer.now();
    }
    if (aborted && transfer.now() - *aborted > kAbortGrace) return WaitEnd::GaveUp;
  }
  return WaitEnd::Finished;
}

}  // namespace tavrel::usb
