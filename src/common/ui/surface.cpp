#include "common/ui/surface.hpp"

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>
#include <imgui_internal.h>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/ui/style.hpp"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

namespace tavrel::ui {
namespace {

constexpr log::Target kLog{"tavrel::ui"};

// Makes a context current for the calls of one scope, and puts the one before back.
class CurrentContext {
 public:
  explicit CurrentContext(ImGuiContext* context) : before_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  CurrentContext(const CurrentContext&) = delete;
  ~CurrentContext() { ImGui::SetCurrentContext(before_); }

 private:
  ImGuiContext* before_;
};

// A message that changes what the widgets show.
bool is_input(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         message == WM_MOUSELEAVE || message == WM_SETFOCUS || message == WM_KILLFOCUS || message == WM_IME_CHAR ||
         message == WM_INPUTLANGCHANGE;
}

}  // namespace

Result<std::unique_ptr<Surface>> Surface::create(const win::WindowOptions& options, win::EventLoop& loop, View& view) {
  std::unique_ptr<Surface> surface(new Surface(loop, view));
  surface->window_ = TRY(win::Window::create(options, *surface, loop));
  TRY(surface->start_drawing(), "preparing the window for drawing");
  surface->accessible_window_.emplace(surface->window_->hwnd(), surface->accessible_);
  surface->window_->show();
  loop.frames().request_now();
  return surface;
}

Result<> Surface::start_drawing() {
  gpu_ = TRY(Gpu::create(window_->hwnd()));
  if (gpu_->software()) kLog.info("drawing the window without a GPU, with WARP");
  context_ = ImGui::CreateContext();
  CurrentContext current(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing of the toolkit's own is written beside the program
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  if (!ImGui_ImplWin32_Init(window_->hwnd())) return fail("starting the toolkit's window layer");
  if (!ImGui_ImplDX11_Init(gpu_->device(), gpu_->context())) return fail("starting the toolkit's Direct3D layer");
  return {};
}

Surface::~Surface() {
  accessible_window_.reset();
  if (context_) {
    CurrentContext current(context_);
    ImGui_ImplDX11_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext(context_);
  }
}

void Surface::build_fonts() {
  ImGuiIO& io = ImGui::GetIO();
  fonts_.build(*io.Fonts, window_->scale());
  apply_style(ImGui::GetStyle(), window_->scale());
  ImGui_ImplDX11_InvalidateDeviceObjects();  // the next frame uploads the new atlas
  fonts_stale_ = false;
}

Result<> Surface::draw(Instant now) {
  owner_.check();
  CurrentContext current(context_);
  if (fonts_stale_) build_fonts();
  TRY(gpu_->resize(window_->client_size()), "resizing the window's drawing");
  ImGui_ImplDX11_NewFrame();
  ImGui_ImplWin32_NewFrame();
  ImGui::NewFrame();

  static constexpr float kBackground[4] = {241 / 255.f, 243 / 255.f, 246 / 255.f, 1};
  gpu_->clear(kBackground);
  accessible_.begin_frame();
  Frame frame(*this, now, window_->scale(), fonts_, accessible_);
  lay_out(frame);
  ImGui::Render();
  accessible_.end_frame();
  ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
  ++frames_drawn_;
  const bool input_waiting = !ImGui::GetCurrentContext()->InputEventsQueue.empty();
  if (auto next = redraws_.after_frame(now, ImGui::GetIO().WantTextInput, input_waiting)) {
    loop_.frames().request_at(*next);
  }

  if (auto shown = gpu_->present(); !shown) {
    if (!shown.error().find<DeviceLost>()) return fail(shown.error().context("showing a frame"));
    kLog.warn("the Direct3D device was lost; making a new one", {{"error", shown.error()}});
    TRY(recover_device(), "recovering from a lost Direct3D device");
  }
  return {};
}

// Everything that lived on the old device is made again on a new one: the swap chain, the toolkit's buffers, the
// font texture.
Result<> Surface::recover_device() {
  ImGui_ImplDX11_Shutdown();
  gpu_.reset();
  gpu_ = TRY(Gpu::create(window_->hwnd()));
  if (!ImGui_ImplDX11_Init(gpu_->device(), gpu_->context())) return fail("restarting the toolkit's Direct3D layer");
  loop_.frames().request_now();
  return {};
}

void Surface::lay_out(Frame& frame) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->Pos);
  ImGui::SetNextWindowSize(viewport->Size);
  constexpr ImGuiWindowFlags kRoot = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::Begin("##window", nullptr, kRoot);
  view_.draw(frame);
  ImGui::End();
}

std::optional<LRESULT> Surface::on_message(win::Window& window, UINT message, WPARAM wparam, LPARAM lparam) {
  owner_.check();
  if (message == WM_GETOBJECT && accessible_window_) {
    if (auto answer = accessible_window_->on_get_object(wparam, lparam)) return answer;
  }
  if (!context_) return std::nullopt;
  if (is_input(message)) {
    redraws_.on_input();
    loop_.frames().request_now();
  }
  CurrentContext current(context_);
  if (ImGui_ImplWin32_WndProcHandler(window.hwnd(), message, wparam, lparam)) return TRUE;
  return std::nullopt;
}

void Surface::on_event(win::Window&, const win::WindowEvent& event) {
  owner_.check();
  std::visit(Overloaded{
                 [&](const win::event::Resized&) { loop_.frames().request_now(); },
                 [&](const win::event::ScaleChanged&) {
                   fonts_stale_ = true;
                   loop_.frames().request_now();
                 },
                 [&](const win::event::Redraw&) {
                   if (auto drawn = draw(Clock::now()); !drawn)
                     kLog.error("a frame failed", {{"error", drawn.error()}});
                 },
                 [&](const win::event::CloseRequested&) {
                   if (view_.on_close()) loop_.quit(0);
                 },
                 [](const auto&) {},
             },
             event);
  view_.on_event(event);
}

// Frame

float Frame::available_width_points() const { return ImGui::GetContentRegionAvail().x / scale_; }

ImFont* Frame::font(TextStyle style, std::string_view text) {
  if (!text.empty() && fonts_.note(text)) {
    surface_.fonts_stale_ = true;
    redraw_soon();
  }
  return fonts_.get(style);
}

void Frame::redraw_soon() { surface_.loop_.frames().request_now(); }
void Frame::redraw_at(Instant when) { surface_.loop_.frames().request_at(when); }
Gpu& Frame::gpu() const { return *surface_.gpu_; }
win::Window& Frame::window() const { return *surface_.window_; }

}  // namespace tavrel::ui
