#pragma once

#include <atomic>

#include "playback/video/decode_settings.hpp"

// Whether decoded pictures may stay on the GPU and cross to the presenter as shared textures.
namespace tavrel::video {

// True unless TAVREL_ZEROCOPY turns it off, which is logged at each call that finds it so, or the pictures are kept
// in memory (the capture command's: a picture that stays on the GPU has no pixels to save).
bool zero_copy_enabled(const DecodeSettings& settings);

// The presenter could not open a decoder's texture (the decoder runs on another adapter, say). Retrying would show
// nothing for ever, so from then on every decoder handed this refusal reads its pictures back into memory. Learnt once
// and never unlearnt: the viewer makes one for the process and hands it to each presenter, which refuses, and to
// each stream decoder, which reads it. Any thread.
class ZeroCopyRefusal {
 public:
  // Logged the first time only.
  void refuse();
  bool refused() const { return refused_.load(); }

 private:
  std::atomic<bool> refused_{false};
};

}  // namespace tavrel::video
