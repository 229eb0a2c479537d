#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "common/base/file.hpp"
#include "common/base/shared.hpp"

// What the capture command learns from the decode thread. The command makes one, hands it (shared) to the capture
// video sink, and reads it while the decode thread writes it; every member may be used from any thread.
namespace tavrel::video {

struct SavedCapture {
  uint16_t monitor = 0;
  Path path;

  bool operator==(const SavedCapture&) const = default;
};

class CaptureSink {
 public:
  // `captured` is called on the decode thread each time a monitor's picture was saved, and once when pictures turn
  // out to live only on the GPU; it must not block.
  explicit CaptureSink(std::function<void()> captured) : captured_(std::move(captured)) {}

  std::atomic<bool> saved{false};                // some monitor's output file has been written
  std::atomic<bool> zero_copy{false};            // a picture came on the zero-copy path, which has no pixels in memory
  Shared<std::vector<SavedCapture>> saved_list;  // one entry per written output file, in the order written

  void signal_captured() const {
    if (captured_) captured_();
  }

 private:
  std::function<void()> captured_;
};

}  // namespace tavrel::video
