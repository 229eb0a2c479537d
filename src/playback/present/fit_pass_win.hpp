#pragma once

#include <windows.h>

#include <d3d11.h>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/win/com.hpp"
#include "playback/present/fit_rect.hpp"
#include "playback/present/surface_format.hpp"
#include "playback/present/video_plan.hpp"

namespace tavrel::present {

// The pictures a fit pass samples: a luma and a chroma plane, or one RGBA picture (chroma absent).
struct FitSource {
  ID3D11ShaderResourceView* luma_or_rgba = nullptr;
  ID3D11ShaderResourceView* chroma = nullptr;
};

// Draws one picture, scaled to fit the window and centred, converting its colours for the surface. It depends on the
// plan, the surface's format and encoding, the kind of source and both sizes; the presenter drops it when any of
// them changes, except the window's size, which resize() takes in place. Owned by the presenter's thread.
class FitPass {
 public:
  static Result<FitPass> create(ID3D11Device* device, FitSource source, SurfaceFormat surface, const VideoPlan& plan,
                                uint32_t picture_width, uint32_t picture_height, uint32_t window_width,
                                uint32_t window_height);

  void resize(ID3D11DeviceContext* context, uint32_t picture_width, uint32_t picture_height, uint32_t window_width,
              uint32_t window_height);
  // Into the bound target: the picture's rectangle only, the bars are the caller's clear.
  void draw(ID3D11DeviceContext* context) const;

  bool planar() const {
    owner_.check();
    return chroma_ != nullptr;
  }
  const FitPlacement& placement() const {
    owner_.check();
    return placement_;
  }

 private:
  FitPass() = default;

  win::ComPtr<ID3D11VertexShader> vertex_;
  win::ComPtr<ID3D11PixelShader> pixel_;
  win::ComPtr<ID3D11InputLayout> layout_;
  win::ComPtr<ID3D11Buffer> vertices_;
  win::ComPtr<ID3D11Buffer> transform_;
  win::ComPtr<ID3D11SamplerState> sampler_;
  win::ComPtr<ID3D11RasterizerState> rasterizer_;
  win::ComPtr<ID3D11ShaderResourceView> luma_or_rgba_;
  win::ComPtr<ID3D11ShaderResourceView> chroma_;
  FitPlacement placement_;
  ThreadOwner owner_{"FitPass"};
};

}  // namespace tavrel::present
