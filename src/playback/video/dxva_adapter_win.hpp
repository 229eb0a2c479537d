#pragma once

#include <windows.h>

#include <d3d11.h>
#include <dxgi.h>

#include <expected>
#include <optional>
#include <string>

#include "common/base/error.hpp"
#include "common/win/com.hpp"

// Which graphics adapter decodes HEVC 4:4:4 through Direct3D 11 video. Every check makes devices of its own, so it
// may run on any thread.
namespace tavrel::video::dxva {

// The decoder profiles of HEVC's range extensions, by bit depth.
inline constexpr GUID kHevcMain444 = {0x4008018F, 0xF537, 0x4B36, {0x98, 0xCF, 0x61, 0xAF, 0x8A, 0x2C, 0x1A, 0x33}};
inline constexpr GUID kHevcMain444_10 = {0x0DABEFFA, 0x4458, 0x4602, {0xBC, 0x03, 0x07, 0x95, 0x65, 0x9D, 0x61, 0x7C}};

struct ChosenAdapter {
  std::string adapter;  // the adapter's description
  uint32_t vendor_id = 0;
  bool ten_bit = false;  // the 10-bit profile decodes too
  win::ComPtr<ID3D11Device> device;
  win::ComPtr<ID3D11VideoDevice> video_device;
};

// The adapter's description and PCI vendor id; empty and 0 when it cannot be read.
std::pair<std::string, uint32_t> describe_adapter(IDXGIAdapter1* adapter);

// One adapter: a video device on it that decodes the 8-bit profile to AYUV. A failure is a plain reason.
std::expected<ChosenAdapter, std::string> check_adapter(IDXGIAdapter1* adapter, const std::string& name,
                                                        uint32_t vendor_id);

// The first adapter, in the system's order, whose name holds the filter (in any letter case) and that passes.
Result<ChosenAdapter> choose_adapter(const std::optional<std::string>& filter);

}  // namespace tavrel::video::dxva
