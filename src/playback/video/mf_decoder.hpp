#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/base/error.hpp"
#include "common/base/video_codec.hpp"
#include "playback/video/decode_settings.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/frame_buffers.hpp"
#include "playback/video/zero_copy.hpp"
#include "stream/wire/encoded_packet.hpp"

// H.264, and HEVC that is not 4:4:4, through a Media Foundation decoder transform: on the GPU when the transform
// takes a Direct3D 11 device, else on the CPU. One decoder per codec of one monitor's stream; it belongs to the
// thread that uses it, one at a time.
namespace tavrel::video {

class MfDecoder {
 public:
  // Only H264 and Hevc open. Pictures that stay on the GPU are read back instead once `refusal` is refused; none
  // where no presenter shows them (a decoder opened only to see that it opens).
  // Pictures read back into memory are written into the memory of `buffers`, when it is given.
  static Result<MfDecoder> open(VideoCodec codec, const DecodeSettings& settings,
                                std::shared_ptr<const ZeroCopyRefusal> refusal,
                                std::shared_ptr<FrameBuffers> buffers = nullptr);

  // Whether a decoder of `codec` opens here now, decoding nothing. The system's H.264 transform opens whether or
  // not it is offered the Direct3D device (without one it decodes on the CPU), so it is asked without one: making
  // the device is most of an open on a cold process. A hardware transform is opened as open() opens it.
  static bool opens(VideoCodec codec, const DecodeSettings& settings);

  MfDecoder(MfDecoder&&) noexcept;
  MfDecoder& operator=(MfDecoder&&) noexcept;
  ~MfDecoder();

  // One packet in, at most one picture out, which may be an earlier packet's; every failure is logged and becomes
  // no picture (reason 0). Pictures are Nv12 or P010 in memory.
  DecodeResult decode(const wire::EncodedPacket& packet);

  bool hardware() const;
  std::optional<std::string> vendor() const;  // of the GPU the decoder runs on

  struct State;  // the platform's side, defined with it
  explicit MfDecoder(std::unique_ptr<State> state);
  const State& state() const { return *state_; }

 private:
  std::unique_ptr<State> state_;
};

// Makes the Direct3D device that the decoders share, unless it is made already or the settings keep decoding on
// the CPU, so that the next decoder to open finds it; a failure is left for that decoder to meet.
void prepare_decoder_device(const DecodeSettings& settings);

// Lets go of the Direct3D device the decoders share, once the process is done with video and before it ends;
// decoders still open keep it until they close. A device alive as the process ends has its driver's thread cut
// down in the middle of the exit, which under Wine can crash it.
void release_decoder_device();

// The name of an H.264 profile_idc, for messages.
std::string_view h264_profile_name(uint8_t profile_idc);

// "NVIDIA", "AMD", "Intel" or "unknown vendor", by the adapter's PCI vendor id.
std::string_view gpu_vendor_name(uint32_t vendor_id);

}  // namespace tavrel::video
