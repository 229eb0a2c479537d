#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "redirect/usb/usb_device.hpp"

namespace tavrel::usb {

// A loop-back device: bulk OUT on endpoint 2 keeps the data, bulk IN on endpoint 1 gives it back, and an IN read
// with nothing kept waits until it is cancelled, as a device with nothing to say does.
class LoopDevice final : public UsbDevice {
 public:
  Outcome control_transfer(uint64_t, ByteView, const CancelFlag&) override { return Bytes{}; }
  Outcome data_transfer(uint32_t endpoint, ByteView out, uint32_t in_length, const CancelFlag& cancel) override {
    std::unique_lock lock(mutex_);
    if (!(endpoint_address(endpoint) & 0x80)) {
      kept_.assign(out.begin(), out.end());
      return Bytes{};
    }
    ++reads_waiting_;
    while (kept_.empty() && !cancel->load()) changed_.wait_for(lock, std::chrono::milliseconds(5));
    --reads_waiting_;
    if (kept_.empty()) return kUnlinked;
    Bytes data = std::exchange(kept_, {});
    data.resize(std::min<size_t>(data.size(), in_length));
    return data;
  }
  int32_t set_configuration(uint8_t) override { return kOk; }
  bool read_waits() const { return reads_waiting_.load() > 0; }
  int32_t set_alt_setting(uint8_t, uint8_t) override { return kOk; }
  int32_t clear_halt(uint8_t) override { return kOk; }
  std::optional<InterfaceState> interface_state() const override {
    return InterfaceState{{0, 0, {2u << 24 | 0x81u << 16 | 512, 2u << 24 | 0x02u << 16 | 512}}};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Bytes kept_;
  std::atomic<int> reads_waiting_ = 0;
};

}  // namespace tavrel::usb
