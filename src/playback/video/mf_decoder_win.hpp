#pragma once

#include <mftransform.h>

#include "common/win/com.hpp"
#include "playback/video/mf_decoder.hpp"

namespace tavrel::video {

// A decoder around a transform that is already made, set up as MfDecoder::open sets up the system's: low latency,
// a Direct3D 11 device when it takes one, the codec's input type, and the output type when it is known yet.
// Media Foundation must be started.
Result<MfDecoder> adopt_transform(VideoCodec codec, win::ComPtr<IMFTransform> transform, const DecodeSettings& settings,
                                  std::shared_ptr<const ZeroCopyRefusal> refusal,
                                  std::shared_ptr<FrameBuffers> buffers = nullptr);

// The system's H.264 decoder transform, made and nothing more. COM must be initialised on the thread.
Result<win::ComPtr<IMFTransform>> create_h264_transform();

// The decoder's transform, which stays owned by the decoder.
IMFTransform* transform_of(const MfDecoder& decoder);

}  // namespace tavrel::video
