#pragma once

#include <windows.h>

#include <d3d11.h>
#include <d3dcommon.h>

#include <string_view>

#include "common/base/error.hpp"
#include "common/win/com.hpp"

namespace tavrel::present {

// The two stages of one HLSL text, compiled at run time.
struct CompiledShader {
  win::ComPtr<ID3D11VertexShader> vertex;
  win::ComPtr<ID3D11PixelShader> pixel;
  win::ComPtr<ID3DBlob> vertex_code;  // for an input layout
};

// `name` labels the text in the compiler's messages, which the error carries.
Result<CompiledShader> compile_shader(ID3D11Device* device, std::string_view text, const char* name,
                                      const char* vertex_entry, const char* pixel_entry);

}  // namespace tavrel::present
