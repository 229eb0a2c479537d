#pragma once

#include <windows.h>

#include <d3d11.h>

#include <string_view>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/win/com.hpp"
#include "playback/present/overlay_text.hpp"
#include "playback/present/surface_format.hpp"
#include "playback/present/video_plan.hpp"

namespace tavrel::present {

// A textured rectangle drawn over the picture with premultiplied blending, in the surface's encoding: the status
// panel, or on a PQ surface the layer that the menu painted into in SDR. Built with the surface's format and
// encoding; the panel's texture is made when its size changes and rewritten otherwise. Owned by the presenter's
// thread.
class OverlayPass {
 public:
  static Result<OverlayPass> create(ID3D11Device* device, SurfaceFormat surface, SurfaceEncoding encoding,
                                    std::string_view source);

  // The panel at the window's top-left corner, one image pixel per window pixel.
  Result<> show(ID3D11Device* device, ID3D11DeviceContext* context, const OverlayImage& image, uint32_t window_width,
                uint32_t window_height);
  // The image with its top-left corner at (x, y) of the window, one image pixel per window pixel.
  Result<> show_at(ID3D11Device* device, ID3D11DeviceContext* context, const OverlayImage& image, float x, float y,
                   uint32_t window_width, uint32_t window_height);
  // The image already shown, moved to (x, y).
  void move_to(ID3D11DeviceContext* context, float x, float y, uint32_t window_width, uint32_t window_height);
  // A texture of the caller's over the whole target.
  void set_layer(ID3D11DeviceContext* context, ID3D11ShaderResourceView* layer);
  // Nothing until a layer was set.
  void draw(ID3D11DeviceContext* context, uint32_t target_width, uint32_t target_height) const;

 private:
  OverlayPass() = default;
  void write_rect(ID3D11DeviceContext* context, float x, float y, float width, float height);

  win::ComPtr<ID3D11VertexShader> vertex_;
  win::ComPtr<ID3D11PixelShader> pixel_;
  win::ComPtr<ID3D11SamplerState> sampler_;
  win::ComPtr<ID3D11BlendState> blend_;
  win::ComPtr<ID3D11RasterizerState> rasterizer_;
  win::ComPtr<ID3D11Buffer> rect_;
  win::ComPtr<ID3D11ShaderResourceView> layer_;
  win::ComPtr<ID3D11Texture2D> texture_;  // the panel's, when it is one
  uint32_t texture_width_ = 0;
  uint32_t texture_height_ = 0;
  ThreadOwner owner_{"OverlayPass"};
};

}  // namespace tavrel::present
