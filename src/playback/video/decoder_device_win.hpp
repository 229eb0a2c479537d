#pragma once

#include <windows.h>

#include <d3d11.h>
#include <mfobjects.h>

#include <optional>
#include <string>

#include "common/base/error.hpp"
#include "common/win/com.hpp"

// The Direct3D 11 device that every decoder of the process shares, with the Media Foundation device manager that
// hands it to the transforms. The viewer opens a decoder for each hardware codec at every connection attempt only
// to learn whether it opens, and Wine keeps most of a device's memory after its release, so there is one. The device
// is guarded for many threads; one the adapter has lost is made again for the next decoder. It is let go by
// release_decoder_device (mf_decoder.hpp), never in the static teardown, where its driver's thread would stop as the
// process ends.
namespace tavrel::video {

struct DecoderDevice {
  win::ComPtr<IMFDXGIDeviceManager> manager;
  win::ComPtr<ID3D11Device> device;
  std::optional<std::string> vendor;  // absent when the adapter could not be asked
};

// The device, made at the first call, or again when the last was lost or let go. Any thread; Media Foundation must
// be loaded.
Result<DecoderDevice> shared_decoder_device();

}  // namespace tavrel::video
