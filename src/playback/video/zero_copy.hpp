#pragma once

#include "playback/video/decode_settings.hpp"

// Whether decoded pictures may stay on the GPU and cross to the presenter as shared textures.
namespace tavrel::video {

// True unless TAVREL_ZEROCOPY turns it off, which is logged at each call that finds it so, or the pictures are kept
// in memory (the capture command's: a picture that stays on the GPU has no pixels to save).
bool zero_copy_enabled(const DecodeSettings& settings);

// The presenter could not open a decoder's texture (the decoder runs on another adapter, say). Retrying would show
// nothing for ever, so from then on every decoder of the process reads its pictures back into memory. Any thread.
void refuse_zero_copy();
bool zero_copy_refused();

}  // namespace tavrel::video
