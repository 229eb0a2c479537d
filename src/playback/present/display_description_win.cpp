#include "playback/present/display_description_win.hpp"

#include <vector>

#include "common/win/com.hpp"

namespace tavrel::present {
namespace {

struct Output {
  DXGI_OUTPUT_DESC1 description{};
  bool found = false;
};

Output output_of(HMONITOR monitor, IDXGIAdapter1* adapter) {
  Output result;
  win::ComPtr<IDXGIOutput> output;
  for (UINT index = 0; SUCCEEDED(adapter->EnumOutputs(index, &output)); ++index, output.Reset()) {
    win::ComPtr<IDXGIOutput6> newer;
    if (FAILED(output.As(&newer)) || FAILED(newer->GetDesc1(&result.description))) continue;
    if (result.description.Monitor == monitor) {
      result.found = true;
      return result;
    }
  }
  return result;
}

// The display configuration's SDR white level for the output's device name, in nits (it counts in thousandths of
// 80 nits).
std::optional<float> sdr_white_of(const wchar_t* device_name) {
  UINT32 paths = 0;
  UINT32 modes = 0;
  if (GetDisplayConfigBufferSizes(QDC_ONLY_ACTIVE_PATHS, &paths, &modes) != ERROR_SUCCESS) return std::nullopt;
  std::vector<DISPLAYCONFIG_PATH_INFO> path_info(paths);
  std::vector<DISPLAYCONFIG_MODE_INFO> mode_info(modes);
  if (QueryDisplayConfig(QDC_ONLY_ACTIVE_PATHS, &paths, path_info.data(), &modes, mode_info.data(), nullptr) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  for (const DISPLAYCONFIG_PATH_INFO& path : path_info) {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME source{};
    source.header = {DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME, sizeof source, path.sourceInfo.adapterId,
                     path.sourceInfo.id};
    if (DisplayConfigGetDeviceInfo(&source.header) != ERROR_SUCCESS) continue;
    if (std::wstring_view(source.viewGdiDeviceName) != device_name) continue;
    DISPLAYCONFIG_SDR_WHITE_LEVEL white{};
    white.header = {DISPLAYCONFIG_DEVICE_INFO_GET_SDR_WHITE_LEVEL, sizeof white, path.targetInfo.adapterId,
                    path.targetInfo.id};
    if (DisplayConfigGetDeviceInfo(&white.header) != ERROR_SUCCESS) return std::nullopt;
    return static_cast<float>(white.SDRWhiteLevel) * 80.0f / 1000.0f;
  }
  return std::nullopt;
}

}  // namespace

DisplayDescription read_display(HWND window, IDXGIAdapter1* adapter) {
  DisplayDescription display;
  const Output output = output_of(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), adapter);
  if (!output.found) return display;
  const DXGI_COLOR_SPACE_TYPE space = output.description.ColorSpace;
  display.hdr_colour_space =
      space == DXGI_COLOR_SPACE_RGB_FULL_G2084_NONE_P2020 || space == DXGI_COLOR_SPACE_RGB_FULL_G10_NONE_P709;
  if (output.description.MaxLuminance > 0) display.peak_nits = output.description.MaxLuminance;
  display.sdr_white_nits = sdr_white_of(output.description.DeviceName);
  return display;
}

}  // namespace tavrel::present
