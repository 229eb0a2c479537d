#pragma once

#include <windows.h>

#include <d3d11.h>
#include <mfobjects.h>

#include <cstdint>
#include <optional>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/base/video_codec.hpp"
#include "common/win/com.hpp"
#include "common/win/handle.hpp"
#include "playback/video/decode_cost.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/shared_slots.hpp"

// The Media Foundation decoder's zero-copy path: each picture is copied, on the decoder's own device, into one of
// three shareable textures, and the presenter opens that texture's NT handle on its device. The copy has finished
// on the GPU before the frame is handed on; no keyed mutex or fence is shared. Used on the decode thread only.
namespace tavrel::video {

// One shareable texture and its NT handle; both go when the last frame that holds the slot goes.
struct SharedTextureSlot {
  win::ComPtr<ID3D11Texture2D> texture;
  win::Handle handle;
};

class ZeroCopyPool {
 public:
  static constexpr size_t kSlots = 3;

  // The picture of `buffer` in a pool texture of the visible size, or none when frames still hold every slot (that
  // one picture is then read back). Adds the copy's time to `cost`.
  Result<std::optional<TextureFrame>> copy_in(ID3D11Device* device, IMFDXGIBuffer* buffer, uint32_t stream_width,
                                              uint32_t stream_height, VideoCodec codec, FrameFormat format,
                                              uint64_t pts_ms, DecodeCost& cost);

 private:
  Result<> build(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& decoded, uint32_t width, uint32_t height,
                 VideoCodec codec);
  Result<> copy_and_wait(ID3D11Device* device, ID3D11Texture2D* source, UINT subresource, ID3D11Texture2D* target);

  SlotRing<SharedTextureSlot> ring_;
  uint32_t width_ = 0, height_ = 0;
  win::ComPtr<ID3D11Query> query_;  // made on first use, kept for the decoder's life
  ThreadOwner owner_{"ZeroCopyPool"};
};

}  // namespace tavrel::video
