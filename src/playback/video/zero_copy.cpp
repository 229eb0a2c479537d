#include "playback/video/zero_copy.hpp"

#include "common/base/log.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_client::h264"};

}  // namespace

bool zero_copy_enabled(const DecodeSettings& settings) {
  if (settings.keep_in_memory) return false;
  if (settings.zero_copy_off) {
    kLog.info("h264: zero-copy decode disabled by TAVREL_ZEROCOPY; using the readback");
    return false;
  }
  return true;
}

void ZeroCopyRefusal::refuse() {
  if (!refused_.exchange(true)) {
    kLog.warn("video: the presenter cannot open the decoders' textures; pictures are read back from now on");
  }
}

}  // namespace tavrel::video
