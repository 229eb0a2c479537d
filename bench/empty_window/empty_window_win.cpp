// The baseline of the first picture: a plain window that clears one Direct3D 11 flip-model frame and presents it,
// then says how long after its launch that was, as the viewer does for its first picture. With "hold WIDTH HEIGHT"
// it is the baseline of the viewer's memory too: a window of that size that goes on presenting until it is ended.
#include <windows.h>

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "common/win/com.hpp"
#include "common/win/process_age.hpp"

namespace tavrel::bench {
namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

HWND open_window(int width, int height) {
  const WNDCLASSEXW kind{.cbSize = sizeof(WNDCLASSEXW),
                         .lpfnWndProc = procedure,
                         .hInstance = GetModuleHandleW(nullptr),
                         .hCursor = LoadCursorW(nullptr, IDC_ARROW),
                         .lpszClassName = L"TavrelEmptyWindow"};
  RegisterClassExW(&kind);
  HWND window = CreateWindowExW(0, kind.lpszClassName, L"Empty window", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, width, height, nullptr, nullptr, kind.hInstance, nullptr);
  if (window != nullptr) ShowWindow(window, SW_SHOW);
  return window;
}

Result<> present_frames(HWND window, bool hold) {
  win::ComPtr<IDXGIFactory2> factory;
  TRY(win::check_hr(CreateDXGIFactory1(IID_PPV_ARGS(&factory))), "CreateDXGIFactory1");
  win::ComPtr<ID3D11Device> device;
  win::ComPtr<ID3D11DeviceContext> context;
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  TRY(win::check_hr(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                      &level, 1, D3D11_SDK_VERSION, &device, nullptr, &context)),
      "D3D11CreateDevice");
  const DXGI_SWAP_CHAIN_DESC1 description{.Width = 0,
                                          .Height = 0,
                                          .Format = DXGI_FORMAT_B8G8R8A8_UNORM,
                                          .SampleDesc = {1, 0},
                                          .BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT,
                                          .BufferCount = 2,
                                          .SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD};
  win::ComPtr<IDXGISwapChain1> swap_chain;
  TRY(win::check_hr(factory->CreateSwapChainForHwnd(device.Get(), window, &description, nullptr, nullptr, &swap_chain)),
      "CreateSwapChainForHwnd");
  win::ComPtr<ID3D11Texture2D> back_buffer;
  TRY(win::check_hr(swap_chain->GetBuffer(0, IID_PPV_ARGS(&back_buffer))), "reaching the back buffer");
  win::ComPtr<ID3D11RenderTargetView> target;
  TRY(win::check_hr(device->CreateRenderTargetView(back_buffer.Get(), nullptr, &target)), "CreateRenderTargetView");
  for (uint32_t frame = 0;; ++frame) {
    const float shade = 0.2F + 0.1F * static_cast<float>(frame % 2);
    const float grey[4] = {shade, shade, shade, 1.0F};
    context->ClearRenderTargetView(target.Get(), grey);
    TRY(win::check_hr(swap_chain->Present(1, 0)), "Present");
    if (frame == 0) {
      std::printf("first frame since_launch_us=%lld\n", static_cast<long long>(whole_us(win::process_age())));
      std::fflush(stdout);
    }
    if (!hold) return {};
    Sleep(16);  // about a 60 Hz screen's pace, as no display paces the present under a virtual one
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
}

}  // namespace
}  // namespace tavrel::bench

// empty_window [hold WIDTH HEIGHT]
int main(int argc, char** argv) {
  const bool hold = argc == 4 && std::string_view(argv[1]) == "hold";
  HWND window =
      hold ? tavrel::bench::open_window(std::atoi(argv[2]), std::atoi(argv[3])) : tavrel::bench::open_window(1280, 720);
  if (window == nullptr) {
    std::fprintf(stderr, "empty_window: CreateWindowExW failed\n");
    return 1;
  }
  if (auto shown = tavrel::bench::present_frames(window, hold); !shown) {
    std::fprintf(stderr, "empty_window: %s\n", shown.error().chain().c_str());
    return 1;
  }
  return 0;
}
