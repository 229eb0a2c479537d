#pragma once

#include "common/base/error.hpp"
#include "common/base/file.hpp"
#include "playback/video/decoded_frame.hpp"

namespace tavrel::video {

// The picture as an 8-bit RGBA PNG file, replacing whatever is at the path (even while another program has it open,
// as Windows allows that). Nothing is written when the picture is shorter than its format needs.
Result<> save_frame_png(const Path& path, const CpuFrame& frame);

}  // namespace tavrel::video
