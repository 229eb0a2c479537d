#include "playback/video/zero_copy.hpp"

#include <atomic>

#include "common/base/log.hpp"
#include "common/env/settings.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_client::h264"};

// Learnt once and never unlearnt, so one flag for the process serves.
std::atomic<bool> refused{false};
std::atomic<bool> in_memory{false};

}  // namespace

bool zero_copy_enabled() {
  if (in_memory.load()) return false;
  const auto& value = env::process_settings().zero_copy;
  // Compared byte for byte: "off", "No" or " 0" leave the path on.
  if (value && (*value == "false" || *value == "no" || *value == "0")) {
    kLog.info("h264: zero-copy decode disabled by TAVREL_ZEROCOPY; using the readback");
    return false;
  }
  return true;
}

void keep_pictures_in_memory(bool kept) { in_memory.store(kept); }

void refuse_zero_copy() {
  if (!refused.exchange(true)) {
    kLog.warn("video: the presenter cannot open the decoders' textures; pictures are read back from now on");
  }
}

bool zero_copy_refused() { return refused.load(); }

}  // namespace tavrel::video
