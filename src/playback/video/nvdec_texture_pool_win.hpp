#pragma once

#include <windows.h>

#include <d3d11.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/win/com.hpp"
#include "common/win/handle.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/nvidia_driver_win.hpp"
#include "playback/video/shared_slots.hpp"

// NVIDIA's GPU output: each decoded 4:4:4 picture's three planes are copied by CUDA into textures of a Direct3D 11
// device on the decoder's own adapter, then on that device into shareable textures whose NT handles the presenter
// opens. A picture is handed on only once both copies have finished; no keyed mutex or fence is shared. Used on the
// decode thread, with the decoder's CUDA context current.
namespace tavrel::video::nvdec {

// One slot: the CUDA-side plane textures with their registrations, and the shareable ones with their handles, in
// the order Y, U, V. A frame's lease keeps the slot whole; the registrations are undone on the decode thread when
// the pool lets the slot go, and the textures and handles go with the last lease, on whichever thread drops it.
struct PlanesSlot {
  std::array<win::ComPtr<ID3D11Texture2D>, 3> registered, shared;
  std::array<win::Handle, 3> handles;
  std::array<CUgraphicsResource, 3> registrations{};
};

// The Direct3D 11 device of the adapter that is CUDA device `ordinal`, with its immediate context.
struct CudaD3d11Device {
  win::ComPtr<ID3D11Device> device;
  win::ComPtr<ID3D11DeviceContext> context;
};
Result<CudaD3d11Device> d3d11_device_for_cuda(const NvidiaDriver& driver, int ordinal);

class SharedTexturePool {
 public:
  static constexpr size_t kSlots = 4;

  static Result<SharedTexturePool> create(CudaD3d11Device device);
  SharedTexturePool(SharedTexturePool&&) noexcept = default;
  SharedTexturePool& operator=(SharedTexturePool&&) = default;

  // Builds the slots for this size and depth unless they are built already.
  Result<> ensure(const NvidiaDriver& driver, uint32_t width, uint32_t height, bool ten_bit);

  // The picture at `address` with `pitch` in the next slot that no frame holds, or none when frames hold every one.
  Result<std::optional<PlanesFrame>> copy_in(const NvidiaDriver& driver, CUdeviceptr address, unsigned pitch,
                                             uint64_t pts_ms);

  // Undoes every registration and lets the slots go; slots that frames still hold live on until those frames go.
  void release_slots(const NvidiaDriver& driver);

 private:
  explicit SharedTexturePool(CudaD3d11Device device) : device_(std::move(device)) {}
  Result<std::shared_ptr<PlanesSlot>> make_slot(const NvidiaDriver& driver);
  Result<> copy_planes(const NvidiaDriver& driver, PlanesSlot& slot, CUdeviceptr address, unsigned pitch);
  Result<> wait_for_copies();

  CudaD3d11Device device_;
  win::ComPtr<ID3D11Query> query_;
  SlotRing<PlanesSlot> ring_;
  // Every registration still live, also of slots that frames hold after a rebuild. Kept apart from the slots: a
  // second owner of a slot would make it look held for ever.
  std::vector<CUgraphicsResource> registrations_;
  uint32_t width_ = 0, height_ = 0;
  bool ten_bit_ = false;
  ThreadOwner owner_{"SharedTexturePool"};
};

}  // namespace tavrel::video::nvdec
