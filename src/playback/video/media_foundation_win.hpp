#pragma once

#include <mfapi.h>
#include <mfidl.h>

#include "common/base/error.hpp"
#include "common/win/library.hpp"

// Media Foundation's few entry points, from mfplat.dll loaded at run time rather than imported: Windows 10 N has no
// Media Foundation until its Media Feature Pack is installed, and the viewer must still start there and decode what
// needs none of it.
namespace tavrel::video::mf {

struct Functions {
  win::Library library;
  decltype(&MFStartup) startup = nullptr;
  decltype(&MFTEnumEx) enum_transforms = nullptr;
  decltype(&MFCreateDXGIDeviceManager) create_device_manager = nullptr;
  decltype(&MFCreateMediaType) create_media_type = nullptr;
  decltype(&MFCreateSample) create_sample = nullptr;
  decltype(&MFCreateMemoryBuffer) create_memory_buffer = nullptr;
};

// Loaded and started once for the process, on first use, and never unloaded; the error says why there is none.
Result<const Functions*> functions();

}  // namespace tavrel::video::mf
