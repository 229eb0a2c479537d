#pragma once

#include <windows.h>

#include <d3d11.h>

#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/win/com.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/dxva_adapter_win.hpp"
#include "playback/video/dxva_hevc_syntax.hpp"
#include "playback/video/dxva_picture.hpp"
#include "playback/video/hevc_syntax.hpp"
#include "stream/wire/encoded_packet.hpp"

// HEVC 4:4:4 through the graphics adapter's own video decoder: every picture is decoded on the GPU into one of the
// session's AYUV or Y410 surfaces and read back into memory as Nv24 or P410. Owned by one monitor's stream
// decoder and used only on the decode thread; its device and contexts are never shared.
namespace tavrel::video::dxva {

// What is built for one stream format, released together.
struct DxvaSession {
  StreamFormat format;
  win::ComPtr<ID3D11VideoDecoder> decoder;
  win::ComPtr<ID3D11Texture2D> surface_array;                           // one array slice per surface
  std::vector<win::ComPtr<ID3D11VideoDecoderOutputView>> output_views;  // by surface index
  win::ComPtr<ID3D11Texture2D> staging;
  std::vector<ReferenceEntry> references;
};

class DxvaHevcDecoder {
 public:
  // On the first adapter whose name holds the filter (TAVREL_DXVA_ADAPTER) and that decodes HEVC 4:4:4.
  static Result<DxvaHevcDecoder> open(const std::optional<std::string>& adapter_filter);
  // On an adapter already checked, whose devices it takes over.
  static Result<DxvaHevcDecoder> create(ChosenAdapter chosen);

  // One packet: a picture, nothing (reason 1), or a failure logged and turned into reason 0, after which only a
  // random access point decodes.
  DecodeResult decode(const wire::EncodedPacket& packet);

  const std::string& adapter() const {
    owner_.check();
    return adapter_.adapter;
  }

 private:
  explicit DxvaHevcDecoder(ChosenAdapter chosen) : adapter_(std::move(chosen)) {}

  // The packet's parameter sets kept, its first slice header read and its slice segments in order.
  struct PacketSlices {
    hevc::SliceHeader first;
    uint8_t temporal_id = 0;
    std::vector<ByteView> units;
  };
  Result<std::optional<PacketSlices>> read_packet(ByteView packet);

  Result<std::optional<CpuFrame>> decode_picture(ByteView packet, uint64_t pts_ms);
  Result<> ensure_session(const StreamFormat& format);
  Result<DxvaSession> build_session(const StreamFormat& format);
  Result<> begin_frame(ID3D11VideoDecoderOutputView* view);
  Result<> submit(const PictureParameters& parameters, const std::optional<QuantMatrix>& matrix,
                  const Bitstream& bitstream);
  Result<CpuFrame> read_back(uint8_t surface, uint64_t pts_ms);
  void reset_references();

  ChosenAdapter adapter_;
  win::ComPtr<ID3D11DeviceContext> context_;
  win::ComPtr<ID3D11VideoContext> video_context_;
  hevc::Parser parser_;
  std::optional<DxvaSession> session_;
  std::optional<PocAnchor> previous_poc_;
  uint32_t status_counter_ = 0;
  bool started_ = false;
  ThreadOwner owner_{"DxvaHevcDecoder"};
};

// Hands one buffer's bytes to the accelerator's buffer of that type and notes its description.
Result<> upload_buffer(ID3D11VideoContext* video_context, ID3D11VideoDecoder* decoder,
                       std::vector<D3D11_VIDEO_DECODER_BUFFER_DESC>& descriptions, D3D11_VIDEO_DECODER_BUFFER_TYPE type,
                       ByteView bytes, uint32_t count);

}  // namespace tavrel::video::dxva
