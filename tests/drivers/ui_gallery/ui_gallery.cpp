// Shows every widget in one window, for the end-to-end tests and for screenshots. It says on standard output what
// the person did and each frame it drew, so that a test can tell a click from a redraw.
#include <windows.h>

#include <imgui.h>

#include <cstdio>

#include "common/base/log.hpp"
#include "common/ui/surface.hpp"
#include "common/ui/widgets.hpp"

namespace tavrel {
namespace {

void say(std::string_view line) {
  std::fputs((std::string(line) + "\n").c_str(), stdout);
  std::fflush(stdout);
}

class Gallery final : public ui::View {
 public:
  void draw(ui::Frame& ui) override {
    say(std::format("drew frame {}", ++frames_));
    top_bar(ui);
    ImGui::SetCursorPos({ui.pt(28), ui.pt(72)});
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(ImGui::GetWindowWidth() - ui.pt(32));
    ui::heading(ui, "Widgets");
    ui::paragraph(ui, "Every control of Tavrel's windows, in the colours and measures they are drawn with.");
    ImGui::Dummy({0, ui.pt(4)});
    buttons(ui);
    ImGui::Dummy({0, ui.pt(4)});
    inputs(ui);
    ImGui::Dummy({0, ui.pt(4)});
    status(ui);
    ImGui::Dummy({0, ui.pt(8)});
    desktop_row(ui);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    dialog(ui);
  }

 private:
  void top_bar(ui::Frame& ui) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled({0, 0}, {ImGui::GetWindowWidth(), ui.pt(52)}, ui::palette::kPanel.packed());
    draw->AddLine({0, ui.pt(52)}, {ImGui::GetWindowWidth(), ui.pt(52)}, ui::palette::kCardBorder.packed());
    draw->AddRectFilled({ui.pt(24), ui.pt(18)}, {ui.pt(48), ui.pt(34)}, ui::palette::kAccent.packed(), ui.pt(4));
    ImGui::SetCursorPos({ui.pt(58), ui.pt(16)});
    ui::label(ui, "T A V R E L", ui::palette::kDarkText, ui::text::kDisplay);
  }

  void buttons(ui::Frame& ui) {
    const bool narrow = ui.available_width_points() < 620;
    const auto next = [&] {
      if (!narrow) ImGui::SameLine(0, ui.pt(8));
    };
    if (ui::button(ui, "Connect", ui::ButtonKind::Primary)) record("pressed Connect");
    next();
    if (ui::button(ui, "Edit")) record("pressed Edit");
    next();
    if (ui::button(ui, "Remove", ui::ButtonKind::Destructive)) confirming_ = true;
    next();
    ui::button(ui, "Unavailable", ui::ButtonKind::Secondary, false);
  }

  void inputs(ui::Frame& ui) {
    if (ui::text_box(ui, "Filter", filter_, "Filter desktops    /", 320)) record("filter " + filter_);
    if (ui::check_box(ui, "Start with Windows", start_with_windows_)) {
      record(start_with_windows_ ? "checked Start with Windows" : "cleared Start with Windows");
    }
    if (ui::link(ui, "Open the log folder")) record("pressed Open the log folder");
  }

  void status(ui::Frame& ui) {
    ui::chip(ui, "Online", ui::ChipTone::Success);
    ImGui::SameLine(0, ui.pt(6));
    ui::chip(ui, "Connecting", ui::ChipTone::Accent);
    ImGui::SameLine(0, ui.pt(6));
    ui::chip(ui, "In use", ui::ChipTone::Warning);
    ImGui::SameLine(0, ui.pt(6));
    ui::chip(ui, "Offline", ui::ChipTone::Neutral);
    ImGui::SameLine(0, ui.pt(6));
    ui::chip(ui, "Failed", ui::ChipTone::Danger);
    ui::notice(ui, "Session starting for build-01.", false);
    ui::notice(ui, "This ticket expired. Download a new one from the portal and open it straight away.", true);
    ui::label(ui, last_action_.empty() ? "Nothing done yet" : "Last: " + last_action_, ui::palette::kMutedText);
  }

  void desktop_row(ui::Frame& ui) {
    ui::Row row(ui, "Build machine, Online", std::min(ui.available_width_points(), 720.f));
    if (row.activated()) record("opened Build machine");
    ui::Card card(ui, "build-machine-card");
    ui::heading(ui, "Build machine", ui::text::kCardHeading);
    ImGui::SameLine(0, ui.pt(10));
    ui::chip(ui, "Online", ui::ChipTone::Success);
    ui::label(ui, "portal.example.test  |  Tavrel", ui::palette::kMutedText);
    if (ui::button(ui, "Connect##row", ui::ButtonKind::Primary)) record("pressed Connect on the row");
  }

  void dialog(ui::Frame& ui) {
    ui::Dialog dialog(ui, "Remove this connection?", confirming_);
    if (!dialog) return;
    ui::paragraph(ui, "Build machine will no longer be listed. The desktop itself is not changed.");
    ImGui::Dummy({0, ui.pt(8)});
    if (ui::button(ui, "Cancel")) {
      record("cancelled Remove");
      dialog.close();
    }
    ImGui::SameLine(0, ui.pt(8));
    if (ui::button(ui, "Remove##confirm", ui::ButtonKind::Destructive)) {
      record("removed Build machine");
      dialog.close();
    }
  }

  void record(std::string action) {
    say(action);
    last_action_ = std::move(action);
  }

  uint64_t frames_ = 0;
  std::string filter_;
  bool start_with_windows_ = false;
  bool confirming_ = false;
  std::string last_action_;
};

int run(int width, int height) {
  const win::Apartment apartment(COINIT_APARTMENTTHREADED);  // the accessible object is answered on this thread
  auto loop = *win::EventLoop::create();
  Gallery gallery;
  win::WindowOptions options{.title = "Tavrel widget gallery",
                             .width_points = width,
                             .height_points = height,
                             .min_width_points = 480,
                             .min_height_points = 360};
  auto surface = ui::Surface::create(options, *loop, gallery);
  if (!surface) {
    std::fputs(std::format("Error: {}\n", surface.error()).c_str(), stderr);
    return 1;
  }
  loop->on_frame([&](Instant now) {
    if (auto drawn = (*surface)->draw(now); !drawn) {
      std::fputs(std::format("Error: {}\n", drawn.error()).c_str(), stderr);
      loop->quit(1);
    }
  });
  return loop->run();
}

}  // namespace
}  // namespace tavrel

// ui_gallery [WIDTH HEIGHT], in points.
int main(int argc, char** argv) {
  const int width = argc > 2 ? std::atoi(argv[1]) : 960;
  const int height = argc > 2 ? std::atoi(argv[2]) : 680;
  return tavrel::run(width, height);
}
