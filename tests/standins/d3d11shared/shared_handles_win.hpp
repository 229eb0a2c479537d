#pragma once

#include <d3d11.h>

#include <cstddef>

// Shared NT handles for Direct3D 11 textures, which Wine's Direct3D lacks. A texture made with
// D3D11_RESOURCE_MISC_SHARED_NTHANDLE then offers IDXGIResource1, whose CreateSharedHandle gives a real kernel handle,
// and ID3D11Device1::OpenSharedResource1 opens such a handle as the very texture it names. Wine keeps each device's
// resources to that device, so only the device that made the texture can open it; any other is refused with
// E_INVALIDARG, as a driver refuses a texture of another adapter. The tables of Wine's textures and devices are
// patched in place, once for the process; everything else is Wine's own.
namespace standin {

// Installs the shared handles on the table that `device` and all of Direct3D 11's devices and textures share.
void install_shared_handles(ID3D11Device* device);

// Textures that were given a shared handle and are still alive.
size_t live_shared_textures();

}  // namespace standin
