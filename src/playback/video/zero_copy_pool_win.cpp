#include "playback/video/zero_copy_pool_win.hpp"

#include <dxgi1_2.h>
#include <immintrin.h>

#include <chrono>
#include <format>
#include <vector>

#include "common/base/log.hpp"

namespace tavrel::video {
namespace {

using win::check_hr;
using win::ComPtr;

constexpr log::Target kLog{"vesk_client::h264"};
constexpr auto kCopyDeadline = std::chrono::milliseconds(200);

std::string size_text(uint32_t width, uint32_t height) { return std::format("{}x{}", width, height); }

Result<SharedTextureSlot> make_slot(ID3D11Device* device, D3D11_TEXTURE2D_DESC description) {
  SharedTextureSlot slot;
  TRY(check_hr(device->CreateTexture2D(&description, nullptr, &slot.texture)), "CreateTexture2D");
  if (!slot.texture) return fail("CreateTexture2D returned nothing");
  ComPtr<IDXGIResource1> resource;
  TRY(check_hr(slot.texture.As(&resource)), "IDXGIResource1");
  HANDLE handle = nullptr;
  TRY(check_hr(resource->CreateSharedHandle(nullptr, DXGI_SHARED_RESOURCE_READ | DXGI_SHARED_RESOURCE_WRITE, nullptr,
                                            &handle)),
      "CreateSharedHandle");
  slot.handle = win::Handle(handle);
  return slot;
}

}  // namespace

Result<> ZeroCopyPool::build(ID3D11Device* device, const D3D11_TEXTURE2D_DESC& decoded, uint32_t width, uint32_t height,
                             VideoCodec codec) {
  D3D11_TEXTURE2D_DESC description = decoded;
  description.Width = width;
  description.Height = height;
  description.MipLevels = 1;
  description.ArraySize = 1;
  description.Usage = D3D11_USAGE_DEFAULT;
  description.BindFlags = D3D11_BIND_SHADER_RESOURCE;
  description.CPUAccessFlags = 0;
  description.MiscFlags = D3D11_RESOURCE_MISC_SHARED | D3D11_RESOURCE_MISC_SHARED_NTHANDLE;
  std::vector<std::shared_ptr<SharedTextureSlot>> slots;
  for (size_t i = 0; i < kSlots; ++i) {
    slots.push_back(std::make_shared<SharedTextureSlot>(TRY(make_slot(device, description))));
  }
  ring_.rebuild(std::move(slots));
  width_ = width;
  height_ = height;
  kLog.info("zero-copy pool ready; decoded frames stay on the GPU", {{"pool", kSlots},
                                                                     {"width", width},
                                                                     {"height", height},
                                                                     {"generation", ring_.generation()},
                                                                     {"codec", debug_name(codec)}});
  return {};
}

// The copy is done when the GPU says so: a busy poll, bounded, since a sleep costs a whole timer tick.
Result<> ZeroCopyPool::copy_and_wait(ID3D11Device* device, ID3D11Texture2D* source, UINT subresource,
                                     ID3D11Texture2D* target) {
  ComPtr<ID3D11DeviceContext> context;
  device->GetImmediateContext(&context);
  if (!query_) {
    const D3D11_QUERY_DESC event{D3D11_QUERY_EVENT, 0};
    TRY(check_hr(device->CreateQuery(&event, &query_)), "CreateQuery");
    if (!query_) return fail("no query");
  }
  const D3D11_BOX box{0, 0, 0, width_, height_, 1};
  context->CopySubresourceRegion(target, 0, 0, 0, 0, source, subresource, &box);
  context->End(query_.Get());
  context->Flush();
  const auto deadline = std::chrono::steady_clock::now() + kCopyDeadline;
  for (;;) {
    BOOL done = FALSE;
    const HRESULT polled = context->GetData(query_.Get(), &done, sizeof done, 0);
    TRY(check_hr(polled), "GetData");
    if (polled == S_OK && done) return {};
    if (std::chrono::steady_clock::now() > deadline) return fail("GPU copy did not complete within 200ms");
    _mm_pause();
  }
}

Result<std::optional<TextureFrame>> ZeroCopyPool::copy_in(ID3D11Device* device, IMFDXGIBuffer* buffer,
                                                          uint32_t stream_width, uint32_t stream_height,
                                                          VideoCodec codec, FrameFormat format, uint64_t pts_ms,
                                                          DecodeCost& cost) {
  owner_.check();
  if (!device) return fail("no D3D11 device");
  ComPtr<ID3D11Texture2D> source;
  TRY(check_hr(buffer->GetResource(IID_PPV_ARGS(&source))), "GetResource");
  if (!source) return fail("no source texture");
  UINT subresource = 0;
  TRY(check_hr(buffer->GetSubresourceIndex(&subresource)), "GetSubresourceIndex");
  D3D11_TEXTURE2D_DESC decoded{};
  source->GetDesc(&decoded);

  // The visible size, without the decoder's padding rows.
  const bool stream_fits =
      stream_width >= 2 && stream_height >= 2 && stream_width <= decoded.Width && stream_height <= decoded.Height;
  const uint32_t width = stream_fits ? stream_width : decoded.Width;
  const uint32_t height = stream_fits ? stream_height : decoded.Height;
  if (ring_.built() && (width != width_ || height != height_)) {
    kLog.info("decoded size changed; rebuilding the zero-copy pool",
              {{"from", size_text(width_, height_)}, {"to", size_text(width, height)}, {"codec", debug_name(codec)}});
    // Slots that queued or shown frames still hold stay open until those frames go.
    ring_.clear();
    width_ = height_ = 0;
  }
  if (!ring_.built()) TRY(build(device, decoded, width, height, codec), "building the zero-copy pool");

  const auto slot = ring_.take_next();
  if (!slot) return std::nullopt;
  const auto started = std::chrono::steady_clock::now();
  TRY(copy_and_wait(device, source.Get(), subresource, slot->texture.Get()));
  cost.add_gpu_copy(std::chrono::steady_clock::now() - started);
  return TextureFrame{.handle = reinterpret_cast<uintptr_t>(slot->handle.get()),
                      .generation = ring_.generation(),
                      .lease = SlotRing<SharedTextureSlot>::lease(slot),
                      .width = width_,
                      .height = height_,
                      .format = format,
                      .pts_ms = pts_ms};
}

}  // namespace tavrel::video
