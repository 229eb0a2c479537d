#pragma once

#include <windows.h>

#include <d3d11.h>

#include <memory>
#include <optional>

#include "common/base/error.hpp"
#include "common/ui/fonts.hpp"
#include "redirect/usb/device_list.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "viewer/menus/flyout_state.hpp"
#include "viewer/menus/menu_marks.hpp"

struct ImGuiContext;

namespace tavrel::menus {

// What one frame of the fly-out shows besides the preferences.
struct FlyoutFacts {
  WindowFacts window;
  sound::VolumeHandle volume;                    // none while the session plays no sound
  const usb::DeviceListSnapshot* usb = nullptr;  // the USB submenu's lines
};

// The menu bar of a fullscreen session window, drawn with the toolkit over the picture. It is hidden until the
// pointer touches the window's top edge, and while hidden it runs no frame and draws nothing. Made when the window
// goes fullscreen, dropped when it leaves; main thread only. The presenter's device must outlive it.
class Flyout {
 public:
  static Result<std::unique_ptr<Flyout>> create(HWND window, ID3D11Device* device, ID3D11DeviceContext* context,
                                                float scale);
  Flyout(const Flyout&) = delete;
  Flyout& operator=(const Flyout&) = delete;
  ~Flyout();

  // Every message of the session window, first; true when the fly-out keeps it from the window and the host.
  bool on_message(UINT message, WPARAM wparam, LPARAM lparam);

  bool active() const { return state_.active(); }
  // One frame into the target, over what it holds; nothing while hidden.
  void paint(ID3D11DeviceContext* context, ID3D11RenderTargetView* target, const prefs::ViewerPrefs& prefs,
             const FlyoutFacts& facts);
  std::optional<Action> take_action() { return state_.take_action(); }

 private:
  Flyout(HWND window, float scale) : window_(window), scale_(scale) {}

  HWND window_;
  float scale_;
  ImGuiContext* context_ = nullptr;
  bool win32_started_ = false;
  bool dx11_started_ = false;
  ui::Fonts fonts_;
  FlyoutState state_;
};

}  // namespace tavrel::menus
