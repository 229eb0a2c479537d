#include "desktop/app/desktop_window.hpp"

#include <windows.h>

#include <imgui.h>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/process.hpp"
#include "common/ui/palette.hpp"
#include "common/ui/surface.hpp"
#include "common/win/scale_drag.hpp"
#include "desktop/account/live_portal.hpp"
#include "desktop/account/sign_in_clock.hpp"
#include "desktop/app/frame_pieces_win.hpp"
#include "desktop/app/shortcuts.hpp"
#include "desktop/portal/clock.hpp"

namespace tavrel::app {
namespace {

using namespace ui::palette;

constexpr log::Target kLog{"tavrel"};

std::optional<Chord> pressed_chord() {
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsKeyPressed(ImGuiKey_F1, false)) return Chord{Chord::F1};
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) return Chord{Chord::Escape};
  if (ImGui::IsKeyPressed(ImGuiKey_Slash, false)) return Chord{'/', io.KeyCtrl};
  if (!io.KeyCtrl) return std::nullopt;
  for (const auto& [key, character] : {std::pair{ImGuiKey_B, U'b'}, {ImGuiKey_K, U'k'}, {ImGuiKey_Comma, U','}}) {
    if (ImGui::IsKeyPressed(key, false)) return Chord{character, true};
  }
  for (int digit = 0; digit <= 9; ++digit) {
    const auto key = static_cast<ImGuiKey>(ImGuiKey_0 + digit);
    const auto pad = static_cast<ImGuiKey>(ImGuiKey_Keypad0 + digit);
    if (ImGui::IsKeyPressed(key, false) || ImGui::IsKeyPressed(pad, false)) return Chord{U'0' + digit, true};
  }
  return std::nullopt;
}

// The frame's keys, while no dialog has them.
void read_shortcuts(DesktopApp& app) {
  const bool dialog_open = app.asked_ticket || app.add_login || app.switcher || app.ticket_dialog_open ||
                           app.shortcuts_open || app.release_notes;
  const auto chord = pressed_chord();
  if (!chord || (dialog_open && chord->key != Chord::F1)) return;
  const auto chosen = command_for(*chord, ImGui::GetIO().WantTextInput);
  if (!chosen) return;
  switch (chosen->command) {
    case Command::ToggleSidebar:
      return app.toggle_sidebar();
    case Command::Switcher:
      app.switcher = Switcher{};
      return;
    case Command::SelectAll:
      return app.select(std::nullopt);
    case Command::SelectLogin:
      return app.select(chosen->position);
    case Command::Settings:
      return app.open_settings();
    case Command::FocusFilter:
      app.screen = {Screen::List{}};
      app.focus_filter = true;
      return;
    case Command::ShortcutList:
      app.shortcuts_open = !dialog_open;
      return;
    case Command::Back:
      app.screen = {Screen::List{}};
      return;
  }
}

// A region of the window at a place and size of its own, on its own background, with inner margins.
template <class Body>
void panel(ui::Frame& ui, const char* id, ImVec2 at, ImVec2 size, ImVec2 margins, ui::Colour background, Body body) {
  ImGui::SetCursorScreenPos(at);
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImGui::ColorConvertU32ToFloat4(background.packed()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margins);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0);
  ImGui::BeginChild(id, size, ImGuiChildFlags_AlwaysUseWindowPadding, ImGuiWindowFlags_NavFlattened);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();
  body();
  ImGui::EndChild();
  (void)ui;
}

class DesktopView final : public ui::View {
 public:
  explicit DesktopView(DesktopApp& app) : app_(app) {}

  void draw(ui::Frame& ui) override {
    const UnixMs now_ms = portal::unix_ms_now();
    const AfterUpdate after = app_.update(now_ms, ui.now());
    if (after.next_frame) ui.redraw_at(*after.next_frame);
    if (after.raise) raise(ui);
    read_shortcuts(app_);
    lay_out(ui, now_ms);
    dialogs(ui, app_, now_ms);
  }

  void on_event(const win::WindowEvent& event) override {
    if (const auto* dropped = std::get_if<win::event::FileDropped>(&event)) {
      app_.take_outside_ticket(path_text(dropped->path), portal::unix_ms_now());
    }
  }

  bool on_close() override {
    app_.on_exit();
    return true;
  }

 private:
  void lay_out(ui::Frame& ui, UnixMs now_ms) {
    const ImVec2 window = ImGui::GetWindowSize();
    const float bar = ui.pt(56);
    const float hints = ui.pt(32);
    const float side = ui.pt(app_.sidebar_folded() ? 72 : 256);
    panel(ui, "bar", {0, 0}, {window.x, bar}, {ui.pt(24), ui.pt(8)}, kPanel, [&] { top_bar(ui, app_); });
    line({0, bar}, {window.x, bar});
    panel(ui, "organizations", {0, bar + 1}, {side, window.y - bar - hints - 2}, {ui.pt(12), ui.pt(16)}, kPanel,
          [&] { sidebar(ui, app_); });
    line({side, bar}, {side, window.y - hints});
    // The page stands 28 points in on the left, 32 on the right and 20 above and below: the panel's own margins are
    // the same on both sides, so it ends 4 points short of the window's edge, on the same background.
    panel(ui, "centre", {side + 1, bar + 1}, {window.x - side - 1 - ui.pt(4), window.y - bar - hints - 2},
          {ui.pt(28), ui.pt(20)}, kWindow, [&] { centre(ui, now_ms); });
    line({0, window.y - hints - 1}, {window.x, window.y - hints - 1});
    panel(ui, "hints", {0, window.y - hints}, {window.x, hints}, {ui.pt(24), 0}, kPanel, [&] { hints_bar(ui, app_); });
  }

  void centre(ui::Frame& ui, UnixMs now_ms) {
    ImGui::PushTextWrapPos(0);
    // The screen changes only after it drew, since its state lives in the variant that the change replaces.
    const bool to_list =
        std::visit(Overloaded{
                       [&](Screen::List&) { return central_view(ui, app_, now_ms), false; },
                       [&](Screen::Editor& editor) { return editor_page(ui, app_, editor.editor, now_ms); },
                       [&](Screen::SettingsPages& pages) { return settings_screen(ui, app_, pages, now_ms); },
                   },
                   app_.screen.what);
    if (to_list) app_.screen = {Screen::List{}};
    ImGui::PopTextWrapPos();
  }

  static void line(ImVec2 from, ImVec2 to) { ImGui::GetWindowDrawList()->AddLine(from, to, kCardBorder.packed()); }

  // Whoever handed the ticket over looks for this window now.
  static void raise(ui::Frame& ui) {
    const HWND hwnd = ui.window().hwnd();
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    if (!SetForegroundWindow(hwnd)) kLog.info("the window could not be raised for a ticket");
  }

  DesktopApp& app_;
};

}  // namespace

int run_window(shell::DesktopEngine engine, std::optional<std::string> dev_credential) {
  const win::Apartment apartment(COINIT_APARTMENTTHREADED);  // the accessible object is answered on this thread
  auto loop = win::EventLoop::create();
  if (!loop) {
    write_stderr(std::format("Error: {}\n", loop.error()));
    return 1;
  }
  engine.repaint().set_waker([waker = (*loop)->waker()] { waker.wake(); });
  DesktopApp app(std::move(engine), account::Orgs(account::live_portal, account::system_sign_in_clock()),
                 portal::system_https_client(), std::move(dev_credential));
  DesktopView view(app);
  const win::WindowOptions options{.title = "Tavrel",
                                   .width_points = 1100,
                                   .height_points = 720,
                                   .min_width_points = 720,
                                   .min_height_points = 480,
                                   .accepts_files = true};
  auto surface = ui::Surface::create(options, **loop, view);
  if (!surface) {
    write_stderr(std::format("Error: {}\n", surface.error()));
    return 1;
  }
  win::watch_display_drags((*surface)->window().hwnd(), "main");
  (*loop)->on_frame([&](Instant now) {
    if (auto drawn = (*surface)->draw(now); !drawn) {
      write_stderr(std::format("Error: {}\n", drawn.error()));
      (*loop)->quit(1);
    }
  });
  const int code = (*loop)->run();
  app.repaint().set_waker({});
  return code;
}

}  // namespace tavrel::app
