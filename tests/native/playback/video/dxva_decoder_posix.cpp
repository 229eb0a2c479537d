#include "playback/video/full_chroma_decoder.hpp"

namespace tavrel::video {

// Direct3D 11 video is a Windows interface: natively no adapter decodes through it.
Result<OpenedDxva> open_dxva_decoder(const DecodeSettings&) { return fail("no Direct3D 11 video on this platform"); }

}  // namespace tavrel::video
