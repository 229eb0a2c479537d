#pragma once

#include <windows.h>

#include <d3d11.h>

#include <cstdint>

#include "common/base/error.hpp"
#include "common/win/com.hpp"
#include "playback/present/shader_compiler_win.hpp"

// A 4:4:4 decoder's two full-size chroma planes drawn into one two-channel texture, so that its pictures are drawn
// by the same fit shaders as every other two-plane picture. One pass a picture, on the presenter's thread.
namespace tavrel::present {

class ChromaMerge {
 public:
  static Result<ChromaMerge> create(ID3D11Device* device);

  // Cb into the target's first channel, Cr into its second, pixel for pixel over width x height.
  void run(ID3D11DeviceContext* context, ID3D11ShaderResourceView* cb, ID3D11ShaderResourceView* cr,
           ID3D11RenderTargetView* target, uint32_t width, uint32_t height) const;

 private:
  explicit ChromaMerge(CompiledShader shader) : shader_(std::move(shader)) {}
  CompiledShader shader_;
};

}  // namespace tavrel::present
