#pragma once

#include <windows.h>

#include <cstdint>
#include <format>

#include "common/base/device_lost.hpp"
#include "common/base/os_error.hpp"

namespace tavrel::win {

// Whether a Direct3D or DXGI call failed because the device is gone: a driver update, a GPU reset, the adapter
// taken away. Every presenter and surface asks this one question of its results.
inline bool device_lost(HRESULT result) {
  return result == DXGI_ERROR_DEVICE_REMOVED || result == DXGI_ERROR_DEVICE_RESET;
}

// The error of kind DeviceLost, with the reason that the lost device gives (its GetDeviceRemovedReason).
inline Error device_lost_error(HRESULT removed_reason) {
  return Error(DeviceLost{},
               std::format("the Direct3D device was lost: {}", os_error(static_cast<uint32_t>(removed_reason))));
}

}  // namespace tavrel::win
