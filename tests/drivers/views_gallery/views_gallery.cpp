// Shows the desktop window's views with sample data, one screen at a time, for screenshots and for looking at them
// wide and narrow: nothing here reaches a portal, a file or the network. Clicks are said on standard output.
#include <windows.h>

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <format>
#include <string_view>

#include "common/ui/surface.hpp"
#include "common/ui/widgets.hpp"
#include "desktop/account/orgs.hpp"
#include "desktop/account/sign_in_clock.hpp"
#include "desktop/shell/probe.hpp"
#include "desktop/trust/trust_state.hpp"
#include "desktop/update/update_center.hpp"
#include "desktop/views/connection_editor.hpp"
#include "desktop/views/desktop_rows.hpp"
#include "desktop/views/list_heading.hpp"
#include "desktop/views/settings_page.hpp"

namespace tavrel {
namespace {

void say(std::string_view line) {
  std::fputs((std::string(line) + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Never asked: the gallery's logins do not sign in.
class StillClock final : public account::SignInClock {
 public:
  UnixMs unix_ms() const override { return UnixMs(1'798'000'000'000); }
  bool pause(std::stop_token, Duration) const override { return true; }
};

settings::Settings sample_settings() {
  settings::Settings s;
  s.max_fps = 60;
  s.hdr = true;
  s.download_folder = "C:\\Users\\sam\\Desktop\\From desktops";
  s.clipboard = settings::ClipboardSharing::ToDesktop;
  return s;
}

trust::FetchedRoots sample_pending() {
  return {"https://portal.acme.test/ca.pem",
          {{"CN=Acme Streaming Root CA, O=Acme", std::string(64, 'a'), "2031-06-30T12:00:00Z", {}}}};
}

settings::trust::TrustEntry sample_entry() {
  settings::trust::TrustEntry entry;
  entry.subject = "CN=West Deployment Root";
  entry.portals = {"https://portal.west.test"};
  entry.sha256 = "3f2a9c01d4e5b6a7988766554433221100ffeeddccbbaa998877665544332211";
  return entry;
}

portal::Desktop desktop(std::string host, std::string name, bool online, std::optional<portal::InUse> use = {}) {
  return {std::move(host), std::nullopt, std::move(name), "tavrel", online, std::move(use)};
}

settings::Connection saved_build_box() {
  settings::Connection saved;
  saved.id = "c-1";
  saved.name = "Build box (saved)";
  saved.portal = "https://portal.acme.test";
  saved.tenant = "acme";
  saved.desktop = "build-07";
  saved.last_used_unix_ms = 1'797'990'000'000;
  return saved;
}

enum class Shown { Settings, List, Editor };

class Gallery final : public ui::View {
 public:
  Gallery(Shown shown, uint8_t section)
      : shown_(shown),
        orgs_([] { return std::shared_ptr<account::Portal>(); }, std::make_shared<StillClock>()),
        updates_(nullptr, false, [] {}),
        trust_(nullptr) {
    state_.section = section;
    orgs_.restore({}, {"https://portal.acme.test acme sam@acme.test", "https://portal.west.test west"}, {}, false);
    trust_.pending = sample_pending();
    trust_.entries = std::vector{sample_entry()};
    status_ = "Could not save to C:\\Users\\sam\\AppData\\Roaming\\tavrel\\client.json: the disk is full";
  }

  void draw(ui::Frame& ui) override {
    ImGui::SetCursorPos({ui.pt(28), ui.pt(24)});
    // The window's centre, with its margins.
    ui::Narrow centre(ui, ImGui::GetWindowWidth() / ui.scale() - 56);
    if (shown_ == Shown::List) return list(ui);
    if (shown_ == Shown::Editor) return editor(ui);
    const views::SettingsPageModel model{
        .settings = settings_,
        .status = status_,
        .orgs = orgs_,
        .probe = probe_,
        .updates = updates_,
        .about = about_,
        .labels =
            [this](size_t i) {
              return views::LoginLabels{i == 0 ? "Acme" : "West", i == 0 ? "portal.acme.test" : "portal.west.test"};
            },
        .tile = [](ui::Frame& f, size_t i, float side) { tile(f, i, side); },
        .sessions_running = false,
        .now_unix_ms = UnixMs(1'798'000'000'000),
    };
    const views::SettingsChoices choices = views::settings_page(ui, model, state_, trust_);
    report(choices);
  }

 private:
  void list(ui::Frame& ui) {
    views::all_orgs_heading(ui, 2, 1);
    ImGui::Dummy({0, ui.pt(8)});
    if (views::untrusted_notice(ui, "portal.west.test's sessions are not trusted yet.", true)) say("deployments");
    ImGui::Dummy({0, ui.pt(8)});
    if (views::login_ended_notice(ui, "West", "The portal ended the sign-in.", true)) say("log in again");
    ImGui::Dummy({0, ui.pt(12)});
    views::filter_box(ui, filter_, focus_filter_);
    ImGui::Dummy({0, ui.pt(12)});
    std::vector<views::ListEntry> entries;
    for (const auto& d : desktops_) entries.push_back({&d, nullptr});
    entries.push_back({nullptr, &saved_});
    const views::RowsInput input{.entries = entries,
                                 .login = 0,
                                 .in_flight = std::string("gpu-03"),
                                 .running_hosts = running_,
                                 .now_unix_ms = UnixMs(1'798'000'000'000),
                                 .notes = &notes_};
    if (auto action = views::desktop_rows(ui, input)) say("row action");
  }

  void editor(ui::Frame& ui) {
    const auto outputs = views::connection_editor(ui, editor_, settings_, status_);
    if (outputs.save || outputs.remove || outputs.close) say("editor output");
  }

  static void tile(ui::Frame& ui, size_t position, float side) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ui::Colour fill = position == 0 ? ui::palette::kAccent : ui::Colour{30, 107, 52};
    ImGui::GetWindowDrawList()->AddRectFilled(at, {at.x + ui.pt(side), at.y + ui.pt(side)}, fill.packed(), ui.pt(8));
    ImGui::Dummy({ui.pt(side), ui.pt(side)});
  }

  void report(const views::SettingsChoices& choices) {
    if (choices.back) say("chose the desktop list");
    if (choices.section) state_.section = *choices.section, say(std::format("chose section {}", *choices.section));
    if (!choices.writes.empty()) {
      for (const auto& change : choices.writes) change(settings_);
      say(std::format("wrote {} change(s)", choices.writes.size()));
    }
    if (choices.keep_sign_in) say(*choices.keep_sign_in ? "keeps sign-ins" : "forgets sign-ins");
    if (choices.pick_folder) say("asked for a folder");
    if (choices.login) say(std::format("login action on {}", choices.login->position));
    if (choices.log_out_all) say("logged out of all");
    if (choices.trust) say("trust choice");
    if (choices.check_computer) say("checks this computer");
    if (choices.update) say("update choice");
  }

  Shown shown_;
  std::vector<portal::Desktop> desktops_{desktop("win-11", "Design workstation", true),
                                         desktop("dev-02", "Developer VM", true, portal::InUse{true, "tavrel", false}),
                                         desktop("gpu-03", "GPU render node", true),
                                         desktop("lab-04", "Lab machine shared with a long name that has to wrap", true,
                                                 portal::InUse{false, "tavrel", false}),
                                         desktop("old-05", "Old file server", false)};
  settings::Connection saved_ = saved_build_box();
  std::vector<std::string> running_{"dev-02"};
  views::Notes notes_{
      {views::NoteKey::of_entry("win-11"), views::Note{"Session starting for Design workstation.", false}}};
  std::string filter_;
  bool focus_filter_ = false;
  views::ConnectionEditor editor_ = views::ConnectionEditor::for_saved(saved_build_box());
  settings::Settings settings_ = sample_settings();
  std::optional<std::string> status_;
  account::Orgs orgs_;
  shell::ProbeRun probe_;
  update::UpdateCenter updates_;
  trust::TrustState trust_;
  views::AboutPaths about_{
      "1.0.75", "C:\\Users\\sam\\AppData\\Roaming\\tavrel\\client.json", "C:\\Users\\sam\\AppData\\Local\\tavrel\\logs",
      "C:\\Program Files\\Tavrel\\tavrel-client.exe", "C:\\Users\\sam\\AppData\\Local\\tavrel\\logs"};
  views::Screen::SettingsPages state_;
};

int run(Shown shown, uint8_t section, int width, int height) {
  const win::Apartment apartment(COINIT_APARTMENTTHREADED);  // the accessible object is answered on this thread
  auto loop = *win::EventLoop::create();
  Gallery gallery(shown, section);
  win::WindowOptions options{.title = "Tavrel views gallery",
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

// views_gallery [VIEW [WIDTH HEIGHT]]: "list", "editor", or the settings screen at a section, 0 to 6; sizes in
// points.
int main(int argc, char** argv) {
  using tavrel::Shown;
  const std::string_view view = argc > 1 ? argv[1] : "0";
  const Shown shown = view == "list" ? Shown::List : view == "editor" ? Shown::Editor : Shown::Settings;
  const int section = shown == Shown::Settings ? std::atoi(std::string(view).c_str()) : 0;
  const int width = argc > 3 ? std::atoi(argv[2]) : 960;
  const int height = argc > 3 ? std::atoi(argv[3]) : 680;
  return tavrel::run(shown, static_cast<uint8_t>(section), width, height);
}
