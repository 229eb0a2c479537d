#pragma once

#include <thread>

// What the process's first Media Foundation decoder would otherwise pay for on the session's way to its host:
// loading and starting mfplat, and loading the system H.264 transform's library (a tenth of a second under Wine).
// Done on a thread of its own while the window and its device are made; no decoder is opened and nothing is kept
// beyond what the process keeps anyway, so the codec check still opens its decoder when it asks. Owned by the
// session window's set-up; its end waits for the thread.
namespace tavrel::video {

class MediaFoundationWarmUp {
 public:
  MediaFoundationWarmUp();
  MediaFoundationWarmUp(const MediaFoundationWarmUp&) = delete;
  MediaFoundationWarmUp& operator=(const MediaFoundationWarmUp&) = delete;

 private:
  std::jthread thread_;
};

}  // namespace tavrel::video
