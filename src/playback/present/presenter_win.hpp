#pragma once

#include <windows.h>

#include <d3d11.h>
#include <dxgi1_6.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/win/com.hpp"
#include "playback/present/chroma_merge_win.hpp"
#include "playback/present/cursor_shape.hpp"
#include "playback/present/draw_failure.hpp"
#include "playback/present/fit_pass_win.hpp"
#include "playback/present/gpu_context_win.hpp"
#include "playback/present/import_cache.hpp"
#include "playback/present/overlay_pass_win.hpp"
#include "playback/present/overlay_text.hpp"
#include "playback/present/surface_choice.hpp"
#include "playback/present/video_plan.hpp"
#include "playback/video/decoded_frame.hpp"
#include "playback/video/zero_copy.hpp"

namespace tavrel::present {

struct PresenterOptions {
  bool immediate = false;  // present without waiting for the display, where the surface allows it
  // The HDR choice, read whenever the surface is matched to the stream. Empty: the automatic choice.
  std::function<HdrChoice()> hdr_choice;
  bool surface_10bit = true;  // false: the 8-bit sRGB surface (TAVREL_SURFACE_10BIT)
  // Refused when a decoder's texture cannot be opened here, so that the decoders handed it read back from then on.
  std::shared_ptr<video::ZeroCopyRefusal> zero_copy_refusal = std::make_shared<video::ZeroCopyRefusal>();
};

// Draws the fly-out menu: it records its drawing into the target with the device's context.
using PaintStep = std::function<void(ID3D11Device*, ID3D11DeviceContext*, ID3D11RenderTargetView*)>;

// One window's pictures on the GPU: its swap chain (SDR, or PQ for an HDR10 stream), the current picture's textures,
// the colour plan and the fit pass that scales the picture into the window, and the overlays drawn over it. Each
// window showing a host monitor owns one, and it keeps that monitor's stream colour. Owned by the window thread;
// the window must outlive it.
class Presenter {
 public:
  // Without `shared` it makes the device that further windows pass in; the picture size's zeros count as 1.
  static Result<std::unique_ptr<Presenter>> create(HWND window, uint32_t width, uint32_t height,
                                                   std::shared_ptr<GpuContext> shared, PresenterOptions options);
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;
  ~Presenter();

  const std::shared_ptr<GpuContext>& context() const {
    owner_.check();
    return gpu_;
  }
  uint32_t picture_width() const {
    owner_.check();
    return source_width_;
  }
  uint32_t picture_height() const {
    owner_.check();
    return source_height_;
  }
  uint32_t window_width() const {
    owner_.check();
    return window_width_;
  }
  uint32_t window_height() const {
    owner_.check();
    return window_height_;
  }
  const SurfaceChoice& surface() const {
    owner_.check();
    return matcher_.current();
  }
  // Its surface's and display's answer when it was made, by which session set-up decides whether to ask for HDR10.
  const HdrReadiness& hdr_readiness() const {
    owner_.check();
    return hdr_readiness_;
  }

  // The colour of the stream whose pictures come next, as the colour slot keeps it.
  void set_stream_colour(const std::array<uint8_t, 4>& packed) {
    owner_.check();
    published_colour_ = unpack_colour(packed);
  }

  // The host's pointer to draw over the picture from the next frame on; none draws none.
  void set_host_pointer(std::optional<PointerPicture> pointer) {
    owner_.check();
    pointer_ = std::move(pointer);
  }

  // The window's new inner size; a zero side changes nothing.
  Result<> resize(uint32_t width, uint32_t height);

  // Takes the picture into the presenter's textures and draws it with the overlay lines and the menu. An error
  // drops this picture only, and the next is tried afresh; after a DeviceLost or a PresentRefused the window decides
  // what comes next (after_failed_draw).
  Result<> upload_frame(const video::DecodedFrame& frame, const std::vector<std::string>& overlay_lines,
                        const PaintStep* paint = nullptr);
  // Draws the last picture again: the overlay, the menu or the size changed on a still desktop.
  Result<> redraw(const std::vector<std::string>& overlay_lines, const PaintStep* paint = nullptr);

 private:
  struct CpuPlanes {
    video::FrameFormat format;
    uint32_t chroma_width, chroma_height;
    win::ComPtr<ID3D11Texture2D> luma, chroma;
    win::ComPtr<ID3D11ShaderResourceView> luma_view, chroma_view;
  };
  // A decoder's pool texture opened on this device, viewed plane by plane, with the fit pass that draws it.
  struct ImportedTexture {
    win::ComPtr<ID3D11Texture2D> texture;
    win::ComPtr<ID3D11ShaderResourceView> luma_view, chroma_view;
    std::optional<FitPass> fit;
  };
  // A 4:4:4 decoder's three planes opened on this device, their chroma merged into one two-channel texture for the
  // fit pass that draws them.
  struct ImportedPlanes {
    std::array<uint64_t, 3> handles{};
    std::array<win::ComPtr<ID3D11Texture2D>, 3> planes;
    std::array<win::ComPtr<ID3D11ShaderResourceView>, 3> views;
    win::ComPtr<ID3D11Texture2D> merged;
    win::ComPtr<ID3D11RenderTargetView> merged_target;
    win::ComPtr<ID3D11ShaderResourceView> merged_view;
    std::optional<FitPass> fit;
  };
  struct UiLayer {
    uint32_t width, height;
    win::ComPtr<ID3D11Texture2D> texture;
    win::ComPtr<ID3D11RenderTargetView> target;
    win::ComPtr<ID3D11ShaderResourceView> view;
    OverlayPass pass;
  };

  Presenter(HWND window, std::shared_ptr<GpuContext> gpu, PresenterOptions options, SurfaceFormat sdr_format,
            bool pq_capable);
  static Result<std::unique_ptr<Presenter>> configure_surface(HWND window, std::shared_ptr<GpuContext> gpu,
                                                              PresenterOptions options, uint32_t width,
                                                              uint32_t height);
  Result<> make_swap_chain(SurfaceFormat format, uint32_t width, uint32_t height);
  Result<> make_target();
  Result<> reformat_swap_chain(const SurfaceChoice& choice);
  bool check_pq_support();
  Result<> build_passes();
  HdrChoice hdr_choice() const;
  Result<> match_surface_to_stream();

  Result<> set_source_size(uint32_t width, uint32_t height);
  void plan_colour(video::FrameFormat format);
  Result<> upload_cpu(const video::CpuFrame& frame);
  Result<> upload_bgra(const video::CpuFrame& frame);
  Result<> upload_planes(const video::CpuFrame& frame);
  Result<> make_planes(video::FrameFormat format);
  Result<> upload_texture(const video::TextureFrame& frame);
  Result<ImportedTexture> import_texture(const video::TextureFrame& frame);
  Result<> upload_decoder_planes(const video::PlanesFrame& frame);
  Result<ImportedPlanes> import_planes(const video::PlanesFrame& frame);
  void drop_fits();
  const FitPass* shown_fit() const { return shown_fit_; }

  Result<> render(const std::vector<std::string>& overlay_lines, const PaintStep* paint);
  Result<> draw_host_pointer(ID3D11DeviceContext* context);
  Result<> paint_through_layer(const PaintStep& paint);
  Result<> present();

  HWND window_;
  std::shared_ptr<GpuContext> gpu_;
  PresenterOptions options_;
  win::ComPtr<IDXGISwapChain1> swap_chain_;
  win::ComPtr<ID3D11RenderTargetView> target_;
  win::ComPtr<ID3D11RenderTargetView> paint_target_;  // the same buffer without sRGB encoding, for the toolkit
  UINT swap_chain_flags_ = 0;
  SurfaceMatcher matcher_;
  HdrReadiness hdr_readiness_;
  std::optional<video::StreamColour> published_colour_;
  uint32_t surface_width_ = 1, surface_height_ = 1;
  uint32_t source_width_ = 1, source_height_ = 1;
  uint32_t window_width_ = 1, window_height_ = 1;

  win::ComPtr<ID3D11Texture2D> source_texture_;  // Bgra8 pictures, sRGB so that samples arrive linear
  win::ComPtr<ID3D11ShaderResourceView> source_view_;
  Bytes bgra_staging_;
  std::optional<CpuPlanes> planes_;
  Bytes chroma_padding_;

  VideoPlan plan_;
  std::optional<FitPass> cpu_fit_;
  ImportCache<ImportedTexture> imported_;
  ImportCache<ImportedPlanes> imported_planes_;  // by the Y plane's handle
  std::optional<ChromaMerge> chroma_merge_;      // made with the first plane set
  const FitPass* shown_fit_ = nullptr;           // the pass of the last picture: cpu_fit_'s or an import's
  video::SlotLease shown_lease_;                 // keeps the decoder from rewriting the texture being shown
  std::optional<OverlayPass> overlay_;
  std::optional<OverlayPass> cursor_;  // the host's pointer, when this window draws it
  std::optional<PointerPicture> pointer_;
  uint64_t cursor_serial_ = 0;  // of the image the cursor pass holds
  std::optional<UiLayer> ui_layer_;
  ThreadOwner owner_{"Presenter"};
};

}  // namespace tavrel::present
