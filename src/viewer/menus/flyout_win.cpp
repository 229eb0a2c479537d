#include "viewer/menus/flyout_win.hpp"

#include <imgui.h>
#include <imgui_impl_dx11.h>
#include <imgui_impl_win32.h>
#include <windowsx.h>

#include "viewer/menus/flyout_bar_win.hpp"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

namespace tavrel::menus {
namespace {

// Makes the fly-out's context current for one scope and puts the one before back.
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

struct PointerMessage {
  PointerKind kind;
  uint8_t button = 0;
};

std::optional<PointerMessage> pointer_message(UINT message) {
  switch (message) {
    case WM_MOUSEMOVE:
      return PointerMessage{PointerKind::Move};
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      return PointerMessage{PointerKind::Press, 0};
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      return PointerMessage{PointerKind::Press, 1};
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
      return PointerMessage{PointerKind::Press, 2};
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
      return PointerMessage{PointerKind::Press, 3};
    case WM_LBUTTONUP:
      return PointerMessage{PointerKind::Release, 0};
    case WM_RBUTTONUP:
      return PointerMessage{PointerKind::Release, 1};
    case WM_MBUTTONUP:
      return PointerMessage{PointerKind::Release, 2};
    case WM_XBUTTONUP:
      return PointerMessage{PointerKind::Release, 3};
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      return PointerMessage{PointerKind::Wheel};
    default:
      return std::nullopt;
  }
}

}  // namespace

Result<std::unique_ptr<Flyout>> Flyout::create(HWND window, ID3D11Device* device, ID3D11DeviceContext* context,
                                               float scale) {
  std::unique_ptr<Flyout> flyout(new Flyout(window, scale));
  flyout->context_ = ImGui::CreateContext();
  CurrentContext current(flyout->context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  flyout->win32_started_ = ImGui_ImplWin32_Init(window);
  if (!flyout->win32_started_) return fail("starting the toolkit's window layer for the fly-out");
  flyout->dx11_started_ = ImGui_ImplDX11_Init(device, context);
  if (!flyout->dx11_started_) return fail("starting the toolkit's Direct3D layer for the fly-out");
  flyout->fonts_.build(*io.Fonts, scale);
  apply_flyout_style(ImGui::GetStyle(), scale);
  return flyout;
}

Flyout::~Flyout() {
  if (!context_) return;
  CurrentContext current(context_);
  if (dx11_started_) ImGui_ImplDX11_Shutdown();
  if (win32_started_) ImGui_ImplWin32_Shutdown();
  ImGui::DestroyContext(context_);
}

bool Flyout::on_message(UINT message, WPARAM wparam, LPARAM lparam) {
  CurrentContext current(context_);
  if (const auto pointer = pointer_message(message)) {
    const auto y = static_cast<float>(GET_Y_LPARAM(lparam));
    const Routing routing = state_.route(pointer->kind, pointer->button, y);
    if (routing.to_gui) ImGui_ImplWin32_WndProcHandler(window_, message, wparam, lparam);
    return !routing.to_window;
  }
  if (!state_.active()) return false;
  // Keys, the pointer leaving and the focus: the toolkit sees them, the window too, unless a text field of the bar
  // holds the keyboard.
  ImGui_ImplWin32_WndProcHandler(window_, message, wparam, lparam);
  const bool key = message >= WM_KEYFIRST && message <= WM_KEYLAST;
  return key && ImGui::GetIO().WantCaptureKeyboard;
}

void Flyout::paint(ID3D11DeviceContext* context, ID3D11RenderTargetView* target, const prefs::ViewerPrefs& prefs,
                   const FlyoutFacts& facts) {
  if (!state_.active()) return;
  CurrentContext current(context_);
  ImGui_ImplDX11_NewFrame();
  ImGui_ImplWin32_NewFrame();
  ImGui::NewFrame();
  FlyoutBarInput input{.prefs = prefs, .facts = facts, .state = state_, .fonts = fonts_, .scale = scale_};
  const std::optional<Action> chosen = draw_flyout_bar(input);
  ImGui::Render();
  const bool menu_open = ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
  state_.after_frame(ImGui::GetIO().WantCaptureMouse || menu_open, chosen);
  context->OMSetRenderTargets(1, &target, nullptr);
  ImGui_ImplDX11_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace tavrel::menus
