#include "playback/video/zero_copy.hpp"

#include <atomic>

#include "common/base/log.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_client::h264"};

// Learnt once and never unlearnt, so one flag for the process serves.
std::atomic<bool> refused{false};

}  // namespace

bool zero_copy_enabled(const DecodeSettings& settings) {
  if (settings.keep_in_memory) return false;
  if (settings.zero_copy_off) {
    kLog.info("h264: zero-copy decode disabled by TAVREL_ZEROCOPY; using the readback");
    return false;
  }
  return true;
}

void refuse_zero_copy() {
  if (!refused.exchange(true)) {
    kLog.warn("video: the presenter cannot open the decoders' textures; pictures are read back from now on");
  }
}

bool zero_copy_refused() { return refused.load(); }

}  // namespace tavrel::video
