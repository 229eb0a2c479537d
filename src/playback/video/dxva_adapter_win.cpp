#include "playback/video/dxva_adapter_win.hpp"

#include <format>
#include <vector>

#include "common/base/text.hpp"
#include "common/base/wide_win.hpp"
#include "playback/video/hevc_444_support.hpp"

namespace tavrel::video::dxva {
namespace {

bool decodes(ID3D11VideoDevice* video, const GUID& profile, DXGI_FORMAT format) {
  BOOL supported = FALSE;
  return SUCCEEDED(video->CheckVideoDecoderFormat(&profile, format, &supported)) && supported;
}

// Unicode lower case, as the system has it.
std::wstring lower(std::string_view text) {
  std::wstring wide = widen(text);
  if (!wide.empty()) CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return wide;
}

}  // namespace

std::pair<std::string, uint32_t> describe_adapter(IDXGIAdapter1* adapter) {
  DXGI_ADAPTER_DESC1 description{};
  if (FAILED(adapter->GetDesc1(&description))) return {"", 0};
  return {narrow(description.Description), description.VendorId};
}

std::expected<ChosenAdapter, std::string> check_adapter(IDXGIAdapter1* adapter, const std::string& name,
                                                        uint32_t vendor_id) {
  const D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  ChosenAdapter chosen{.adapter = name, .vendor_id = vendor_id};
  const HRESULT made = D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, D3D11_CREATE_DEVICE_VIDEO_SUPPORT,
                                         &level, 1, D3D11_SDK_VERSION, &chosen.device, nullptr, nullptr);
  if (FAILED(made) || !chosen.device) return std::unexpected("no D3D11 video device");
  if (FAILED(chosen.device.As(&chosen.video_device))) return std::unexpected("no video device");
  if (!decodes(chosen.video_device.Get(), kHevcMain444, DXGI_FORMAT_AYUV))
    return std::unexpected("no HEVC 4:4:4 decode");
  chosen.ten_bit = decodes(chosen.video_device.Get(), kHevcMain444_10, DXGI_FORMAT_Y410);
  return chosen;
}

Result<ChosenAdapter> choose_adapter(const std::optional<std::string>& filter) {
  win::ComPtr<IDXGIFactory1> factory;
  if (const HRESULT made = CreateDXGIFactory1(IID_PPV_ARGS(&factory)); FAILED(made) || !factory) {
    return fail(os_error(static_cast<uint32_t>(made)).context("CreateDXGIFactory1"));
  }
  std::vector<std::string> reasons;
  win::ComPtr<IDXGIAdapter1> adapter;
  for (UINT index = 0; SUCCEEDED(factory->EnumAdapters1(index, &adapter)); ++index) {
    const auto [name, vendor_id] = describe_adapter(adapter.Get());
    if (filter && !lower(name).contains(lower(*filter))) continue;
    auto checked = check_adapter(adapter.Get(), name, vendor_id);
    if (checked) return std::move(*checked);
    reasons.push_back(std::format("{}: {}", name, checked.error()));
  }
  if (!reasons.empty()) return fail("no adapter decodes HEVC 4:4:4 through D3D11 video ({})", join(reasons, "; "));
  return fail("no graphics adapter{}", filter ? std::format(" named like {}", *filter) : "");
}

}  // namespace tavrel::video::dxva

namespace tavrel::video {

Hevc444Check probe_dxva_hevc_444(const std::optional<std::string>& adapter_filter) {
  auto chosen = dxva::choose_adapter(adapter_filter);
  if (!chosen) return std::unexpected(chosen.error().chain());
  return Hevc444Decoder{chosen->adapter, chosen->ten_bit};
}

}  // namespace tavrel::video
