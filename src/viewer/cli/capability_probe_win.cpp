// The graphics half of the capability report: DXGI's adapters and outputs, Windows' display configuration, the
// presenter's device and each adapter's Direct3D 11 video decoder.
#include "viewer/cli/capability_probe.hpp"

#include <windows.h>

#include <dxgi1_6.h>

#include <algorithm>
#include <map>
#include <vector>

#include "common/base/wide_win.hpp"
#include "common/win/com.hpp"
#include "playback/present/gpu_context_win.hpp"
#include "playback/video/dxva_adapter_win.hpp"

namespace tavrel::cli {
namespace {

using win::ComPtr;

std::vector<ComPtr<IDXGIAdapter1>> all_adapters(IDXGIFactory1* factory) {
  std::vector<ComPtr<IDXGIAdapter1>> adapters;
  ComPtr<IDXGIAdapter1> adapter;
  for (UINT index = 0; SUCCEEDED(factory->EnumAdapters1(index, &adapter)); ++index) adapters.push_back(adapter);
  return adapters;
}

void list_hardware_adapters(IDXGIFactory1* factory, ProbeFacts& facts) {
  for (const auto& adapter : all_adapters(factory)) {
    DXGI_ADAPTER_DESC1 description{};
    if (FAILED(adapter->GetDesc1(&description)) || (description.Flags & DXGI_ADAPTER_FLAG_SOFTWARE)) continue;
    const std::string name = narrow(description.Description);
    facts.adapters.push_back({name, description.DedicatedVideoMemory >> 20});
    auto checked = video::dxva::check_adapter(adapter.Get(), name, description.VendorId);
    facts.d3d11_video.push_back({name, checked ? video::Hevc444Check(video::Hevc444Decoder{name, checked->ten_bit})
                                               : video::Hevc444Check(std::unexpected(checked.error()))});
  }
}

std::optional<std::string> drawing_device() {
  const auto gpu = present::GpuContext::create();
  if (!gpu) return std::nullopt;
  const auto [name, vendor] = video::dxva::describe_adapter((*gpu)->adapter.Get());
  return std::format("{} ({})", name, (*gpu)->software ? "Direct3D 11, WARP" : "Direct3D 11");
}

std::string trimmed_device_name(std::wstring_view name) {
  const size_t start = name.find_first_not_of(L"\\.");
  return narrow(start == std::wstring_view::npos ? std::wstring_view() : name.substr(start));
}

// DISPLAYCONFIG_GET_ADVANCED_COLOR_INFO_2, which older headers lack: the header, then a field of flags whose bit 4
// says that the display could do HDR, then three fields this report does not read.
struct AdvancedColourInfo2 {
  DISPLAYCONFIG_DEVICE_INFO_HEADER header;
  UINT32 flags;
  UINT32 colour_encoding, bits_per_channel, active_colour_mode;
};
static_assert(sizeof(AdvancedColourInfo2) == 36);
constexpr auto kAdvancedColourInfo2 = static_cast<DISPLAYCONFIG_DEVICE_INFO_TYPE>(15);
constexpr UINT32 kHdrSupported = 1u << 4;

// What Windows says each active display could do, by trimmed device name.
std::map<std::string, std::optional<bool>> hdr_capable_displays() {
  std::map<std::string, std::optional<bool>> capable;
  UINT32 path_count = 0, mode_count = 0;
  if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &path_count, &mode_count) != ERROR_SUCCESS) return capable;
  std::vector<DISPLAYCONFIG_PATH_INFO> paths(path_count);
  std::vector<DISPLAYCONFIG_MODE_INFO> modes(mode_count);
  if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &path_count, paths.data(), &mode_count, modes.data(), nullptr) !=
      ERROR_SUCCESS) {
    return capable;
  }
  paths.resize(path_count);
  for (const auto& path : paths) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
    source.header = {DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, sizeof source, path.sourceInfo.adapterId,
                     path.sourceInfo.id};
    if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) continue;
    AdvancedColourInfo2 colour{};
    colour.header = {kAdvancedColourInfo2, sizeof colour, path.targetInfo.adapterId, path.targetInfo.id};
    std::optional<bool> answer;
    if (DisplayConfigGetDeviceInfo(&colour.header) == ERROR_SUCCESS) answer = (colour.flags & kHdrSupported) != 0;
    capable[trimmed_device_name(source.viewGdiDeviceName)] = answer;
  }
  return capable;
}

bool hdr_colour_space(DXGI_COLOR_SPACE_TYPE space) {
  constexpr int kPqOrHlg[] = {12, 13, 14, 16, 18, 19};
  return std::ranges::contains(kPqOrHlg, static_cast<int>(space));
}

void list_displays(IDXGIFactory1* factory, ProbeFacts& facts) {
  const auto capable = hdr_capable_displays();
  for (const auto& adapter : all_adapters(factory)) {
    ComPtr<IDXGIOutput> output;
    for (UINT index = 0; SUCCEEDED(adapter->EnumOutputs(index, &output)); ++index) {
      ComPtr<IDXGIOutput6> newer;
      DXGI_OUTPUT_DESC1 description{};
      if (FAILED(output.As(&newer)) || FAILED(newer->GetDesc1(&description)) || !description.AttachedToDesktop) {
        continue;
      }
      DisplayState display{trimmed_device_name(description.DeviceName), hdr_colour_space(description.ColorSpace),
                           description.MaxLuminance, std::nullopt};
      if (const auto found = capable.find(display.name); found != capable.end()) display.can_hdr = found->second;
      facts.displays.push_back(std::move(display));
    }
  }
}

}  // namespace

void gather_graphics_facts(ProbeFacts& facts) {
  ComPtr<IDXGIFactory1> factory;
  const bool have_factory = SUCCEEDED(CreateDXGIFactory1(IID_PPV_ARGS(&factory)));
  if (have_factory) list_hardware_adapters(factory.Get(), facts);
  facts.drawing = drawing_device();
  facts.ten_bit_surface = present::gpu_can_show_ten_bit();
  if (have_factory) list_displays(factory.Get(), facts);
}

}  // namespace tavrel::cli
