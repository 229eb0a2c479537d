#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "common/base/bytes.hpp"
#include "common/base/thread_owner.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/nvdec_texture_pool_win.hpp"
#include "playback/video/nvidia_driver_win.hpp"
#include "stream/wire/encoded_packet.hpp"

// One monitor's HEVC 4:4:4 stream, 8 or 10 bits, on NVIDIA's video decoder, read back into memory. It drives the
// driver's HEVC parser, which calls back to make the hardware decoder, to decode each picture and to announce each
// picture to show; one packet carries one picture and there is no display delay. Owned by the decode thread; the
// callbacks run on it, inside the parse call.
namespace tavrel::video::nvdec {

// What the callbacks share with the decoder, at an address that stays put: the parser holds it.
struct DecoderState {
  NvidiaDriver driver;
  std::optional<CudaContext> context;  // destroyed before the driver
  std::deque<CUVIDPARSERDISPINFO> display_queue;
  std::optional<std::string> pending_error;  // a callback's failure, read by the packet step
  Bytes u_plane, v_plane;                    // scratch, kept between pictures
  int ordinal = 0;                           // the CUDA device
  std::optional<SharedTexturePool> pool;     // once the GPU output is enabled; goes before the driver
  CUvideodecoder decoder = nullptr;
  struct Format {
    int left = 0, top = 0, right = 0, bottom = 0;  // the display area as the stream gives it
    uint32_t coded_width = 0, coded_height = 0;
    uint32_t width = 0, height = 0;  // displayed
    uint8_t bit_depth_minus_8 = 0;

    bool operator==(const Format&) const = default;
  } format;

  explicit DecoderState(NvidiaDriver loaded) : driver(std::move(loaded)) {}
};

class NvdecDecoder {
 public:
  // The driver, device 0 and the parser; the hardware decoder waits for the stream's first sequence header.
  static Result<NvdecDecoder> create();
  NvdecDecoder(NvdecDecoder&&) noexcept = default;
  NvdecDecoder& operator=(NvdecDecoder&&) = delete;
  ~NvdecDecoder();

  // The packet's picture as Nv24 or P410 in memory; a failure is logged and gives no picture.
  DecodeResult decode_to_memory(const wire::EncodedPacket& packet);

  // Pictures stay on the GPU from now on, in shareable textures on a Direct3D 11 device of the decoder's adapter.
  Result<> enable_gpu_output();
  // The packet's picture in a slot of the shared textures; read back instead when frames still hold every slot.
  // A failure is logged and gives no picture.
  DecodeResult decode_to_textures(const wire::EncodedPacket& packet);

  const std::string& device() const {
    owner_.check();
    return device_;
  }

 private:
  NvdecDecoder(std::string device, std::unique_ptr<DecoderState> state)
      : device_(std::move(device)), state_(std::move(state)) {}
  // The newest picture to show, with the context left current for the caller to pop; none with it popped.
  std::optional<CUVIDPARSERDISPINFO> parse_packet(const wire::EncodedPacket& packet);
  Result<CpuFrame> copy_out(const CUVIDPARSERDISPINFO& picture, uint64_t pts_ms);
  Result<DecodedFrame> copy_to_textures(const CUVIDPARSERDISPINFO& picture, uint64_t pts_ms);

  std::string device_;
  std::unique_ptr<DecoderState> state_;
  CUvideoparser parser_ = nullptr;
  ThreadOwner owner_{"NvdecDecoder"};
};

}  // namespace tavrel::video::nvdec
