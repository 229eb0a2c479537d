#pragma once

#include <windows.h>

#include <mftransform.h>

#include "common/base/video_codec.hpp"
#include "playback/video/mf_output_types.hpp"

namespace tavrel::video {

// The listing of list_output_types, asked of a transform already made.
Result<OutputTypeListing> list_transform_output_types(IMFTransform* transform, VideoCodec codec, bool ten_bit);

}  // namespace tavrel::video
