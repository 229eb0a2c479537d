#pragma once

#include <thread>

#include "common/base/thread_owner.hpp"
#include "playback/video/decode_settings.hpp"

// The Direct3D device that the decoders share, made on a thread of its own once the window has made its own device
// and started its session, so that the session's first decoder finds it made. Under Wine devices are made one at a
// time: one begun beside the window's holds the window up, and one begun at the first picture holds that up, while
// between the two the session is only reaching its host. Owned by the window's thread; its end waits for the thread.
namespace tavrel::video {

class DecoderDeviceWarmup {
 public:
  // Once; later calls do nothing. Without a thread of its own the first decoder makes the device, as it would.
  void begin(const DecodeSettings& settings);

 private:
  std::jthread thread_;
  ThreadOwner owner_{"DecoderDeviceWarmup"};
};

}  // namespace tavrel::video
