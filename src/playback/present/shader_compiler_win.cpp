#include "playback/present/shader_compiler_win.hpp"

#include <d3dcompiler.h>

#include <format>

namespace tavrel::present {
namespace {

Result<win::ComPtr<ID3DBlob>> compile_stage(std::string_view text, const char* name, const char* entry,
                                            const char* target) {
  win::ComPtr<ID3DBlob> code;
  win::ComPtr<ID3DBlob> messages;
  const HRESULT result = D3DCompile(text.data(), text.size(), name, nullptr, nullptr, entry, target,
                                    D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, &code, &messages);
  if (FAILED(result)) {
    std::string said;
    if (messages) said.assign(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize());
    return fail(Error(std::format("D3DCompile of {} ({}): {}", name, entry, said)).context("compiling a shader"));
  }
  return code;
}

}  // namespace

Result<CompiledShader> compile_shader(ID3D11Device* device, std::string_view text, const char* name,
                                      const char* vertex_entry, const char* pixel_entry) {
  CompiledShader shader;
  shader.vertex_code = TRY(compile_stage(text, name, vertex_entry, "vs_5_0"));
  const auto pixel_code = TRY(compile_stage(text, name, pixel_entry, "ps_5_0"));
  TRY(win::check_hr(device->CreateVertexShader(shader.vertex_code->GetBufferPointer(),
                                               shader.vertex_code->GetBufferSize(), nullptr, &shader.vertex)),
      "CreateVertexShader");
  TRY(win::check_hr(device->CreatePixelShader(pixel_code->GetBufferPointer(), pixel_code->GetBufferSize(), nullptr,
                                              &shader.pixel)),
      "CreatePixelShader");
  return shader;
}

}  // namespace tavrel::present
