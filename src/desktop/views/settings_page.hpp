#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/settings/settings.hpp"
#include "desktop/views/connection_editor.hpp"
#include "desktop/views/logins_page.hpp"
#include "desktop/views/update_panel.hpp"

namespace tavrel::shell {
class ProbeRun;
}
namespace tavrel::trust {
struct TrustState;
}

// The settings screen: seven sections, every change written in the frame it is made, only the keys that changed.
namespace tavrel::views {

class SettingsStore;

inline constexpr std::array<std::string_view, 7> kSections{"Display", "Logins",      "Audio", "Advanced",
                                                           "Files",   "Deployments", "About"};
inline constexpr uint8_t kDeploymentsSection = 5;

// The values a new session starts with, as the page edits them; taken afresh from the settings every frame.
struct WorkingValues {
  uint32_t max_fps = 30;
  uint16_t max_monitors = 1;
  std::optional<std::string> codec;  // absent: automatic
  bool ten_bit = false;
  bool hdr = false;
  bool chroma_444 = false;
  bool play_in_background = false;  // mute_unfocused, inverted
  bool reduce_color = false;
  bool throttle_unfocused = false;
  bool keep_sign_in = true;

  static WorkingValues of(const settings::Settings& settings);
  bool operator==(const WorkingValues&) const = default;
};

// The change that sets exactly the keys whose values differ; nothing when none does.
std::optional<settings::Change> working_change(const WorkingValues& before, const WorkingValues& after);

// What the page leaves for the window.
struct SettingsOutcome {
  bool back_to_list = false;
  std::optional<LoginAction> login;  // a row's button
  bool log_out_all = false;
  std::optional<bool> keep_sign_in;  // changed: every login follows, and off forgets what is kept, before the write
  std::optional<UpdateAction> update;
  std::optional<std::string> pick_folder;  // the title of the folder chooser to show
};

// Everything the page reads and changes; all of it the window's.
struct SettingsContext {
  SettingsStore& store;
  account::Orgs& orgs;
  trust::TrustState& trust;
  shell::ProbeRun& probe;
  const update::UpdateCenter& updates;
  bool sessions_running = false;
  uint64_t now_unix_ms = 0;
  std::function<TileDrawer(size_t)> login_tile;                            // the sidebar's tile of a login
  std::function<std::pair<std::string, std::string>(size_t)> login_texts;  // name and host, as the sidebar has them
};

SettingsOutcome settings_page(ui::Frame& ui, Screen::SettingsPages& page, SettingsContext& context);

}  // namespace tavrel::views
