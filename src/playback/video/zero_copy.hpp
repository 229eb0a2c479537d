#pragma once

// Whether decoded pictures may stay on the GPU and cross to the presenter as shared textures.
namespace tavrel::video {

// True unless TAVREL_ZEROCOPY is exactly "false", "no" or "0", which is logged at each call that finds it so, or the
// process keeps its pictures in memory.
bool zero_copy_enabled();

// For a process that saves what it decodes (the capture command): its decoders read every picture back into memory,
// whatever TAVREL_ZEROCOPY says, since a picture that stays on the GPU has no pixels to save. Set before the first
// decoder opens.
void keep_pictures_in_memory(bool kept);

// The presenter could not open a decoder's texture (the decoder runs on another adapter, say). Retrying would show
// nothing for ever, so from then on every decoder of the process reads its pictures back into memory. Any thread.
void refuse_zero_copy();
bool zero_copy_refused();

}  // namespace tavrel::video
