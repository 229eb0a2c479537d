#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/settings/capability_report.hpp"
#include "common/settings/settings.hpp"
#include "common/settings/settings_file.hpp"
#include "desktop/trust/pem_roots.hpp"
#include "desktop/views/connection_editor.hpp"
#include "desktop/views/list_heading.hpp"
#include "desktop/views/logins_page.hpp"
#include "desktop/views/notes.hpp"
#include "desktop/views/update_panel.hpp"

namespace tavrel::account {
class Orgs;
}
namespace tavrel::shell {
class ProbeRun;
}
namespace tavrel::trust {
struct TrustState;
}

// The settings screen: its sections and the values a new session starts with. Every change is written in the frame
// it is made, and only the keys that changed. The page draws and returns the person's choices; the application
// object carries them out (carry_out_trust() does the Deployments part), on the window's thread.
namespace tavrel::views {

inline constexpr std::array<std::string_view, 7> kSections{"Display", "Logins",      "Audio", "Advanced",
                                                           "Files",   "Deployments", "About"};
enum class Section : uint8_t { Display, Logins, Audio, Advanced, Files, Deployments, About };
inline constexpr uint8_t kDeploymentsSection = static_cast<uint8_t>(Section::Deployments);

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

// The section's name over its rows: "DISPLAY". Out of range: the first section.
std::string section_caption(uint8_t section);
// "Every login Tavrel keeps on this computer: 2 of 10. The sidebar follows this order."
std::string logins_caption(size_t signed_in);
// The Files rows: what "Save files to" shows, and the writes its editors and "Clipboard" make.
std::string download_folder_text(const settings::Settings& settings);
inline constexpr std::string_view kFolderPickerTitle = "Save files from desktops to";
settings::Change download_folder_change(const std::filesystem::path& picked);
settings::Change default_folder_change();
settings::Change clipboard_change(settings::ClipboardSharing sharing);
// The sentence over a fetched root's confirmation: "portal.test, fetched over HTTPS, vouches for ...:".
std::string vouch_text(const trust::FetchedRoots& pending);
// "SHA-256 ab:cd:..." as the trust list writes fingerprints.
std::string fingerprint_text(std::string_view sha256);
// The same in as few lines of at most `columns` characters as halving the pairs per line gives, each line going on
// under the first pair, so that two fingerprints are compared column by column. Without the breaks and the
// indentation it is `fingerprint_text`; a single pair too wide for `columns` still stands on a line of its own.
std::string fingerprint_lines(std::string_view sha256, size_t columns);

// A capability row's value as "This computer" shows it: "Yes" or "No" before what the check found.
std::string probe_value_text(const settings::capabilities::Row& row);

// What the About rows show; the window knows these paths.
struct AboutPaths {
  std::string version;
  std::string settings_file;  // the path, or "the settings file"
  std::string log_folder;
  std::string session_client;
  std::string session_logs;
};

struct LoginLabels {
  std::string name;
  std::string host;
};

// What the page reads in one frame; all of it the application object's.
struct SettingsPageModel {
  const settings::Settings& settings;
  const std::optional<std::string>& status;  // a failed write's message, shown at the end of the rows
  const account::Orgs& orgs;
  const shell::ProbeRun& probe;
  const update::UpdateCenter& updates;
  const AboutPaths& about;
  // A login's name and portal text, and its tile, as the sidebar gives them.
  std::function<LoginLabels(size_t position)> labels;
  std::function<void(ui::Frame& ui, size_t position, float side_points)> tile;
  bool sessions_running = false;
  UnixMs now_unix_ms;
  const Notes* notes = nullptr;  // the window's: the Logins page shows what its logins last said
};

// The Deployments page's buttons.
struct TrustChoice {
  struct Fetch {};          // the address in the state's box
  struct TrustPending {};   // "Trust this deployment"
  struct CancelPending {};  // drops the fetched roots
  struct Remove {           // confirmed on the page already
    std::string sha256;
  };
  std::variant<Fetch, TrustPending, CancelPending, Remove> what;
};
// Hands a Deployments choice to the trust state: its fetch, its additions and removals.
void carry_out_trust(trust::TrustState& state, const TrustChoice& choice);
// Once a frame while the Deployments page shows: takes a finished fetch, and reads the trust list again when a
// change dropped the copy.
void tend_trust_page(trust::TrustState& state);

// One frame's choices, to be carried out in this order: `keep_sign_in` (to every login's keep-between-runs and the
// logins list; off also forgets every kept sign-in), then `writes`, each its own settings update, then the rest.
struct SettingsChoices {
  bool back = false;                     // "‹ Connections": the desktop list
  std::optional<uint8_t> section;        // a tab was chosen
  std::optional<bool> keep_sign_in;      // "Stay signed in when Tavrel closes" changed to this
  std::vector<settings::Change> writes;  // in order
  bool pick_folder = false;              // show the folder picker titled kFolderPickerTitle; write the path
                                         // with download_folder_change(), nothing when cancelled
  // "in": sign in again, select that login and show the list; "up"/"down": move it; "out": log it out and keep
  // its status line as the logins note.
  std::optional<LoginAction> login;
  bool log_out_all = false;  // confirmed: log_out_everyone()
  std::optional<TrustChoice> trust;
  bool check_computer = false;             // start the probe
  std::optional<std::string> copy_report;  // to put on the clipboard
  std::optional<UpdateAction> update;      // for carry_out() of the update panel
};

// What the window lends the page's choices.
struct SettingsHands {
  account::Orgs& orgs;
  std::function<void()> forget_kept;                   // every kept sign-in on this computer
  std::function<bool(const settings::Change&)> write;  // one settings update, the copy re-read after; false: failed
  Notes& notes;
};

// Carries out one frame's sign-in keeping, then its writes in order, then the Logins section's buttons ("Log out of
// all", and a row's Log in again, Up, Down and Log out, whose status line becomes the logins note). True when the
// desktop list is to show: "‹ Connections", or a login that signs in again (and is then selected). The folder
// picker, the trust, the probe, the clipboard and the update are the window's.
bool carry_out_settings(const SettingsChoices& choices, const SettingsHands& hands);

// Draws the page in the available width: the tabs in a wrapping row under 700 points, else in a 200-point column
// beside the rows. `state` holds the section (whoever opens the page chooses it) and the question of "Log out of
// all"; `trust` is edited in place only for what the page itself holds: the address box, the removal question, and
// that the pending roots have been shown.
SettingsChoices settings_page(ui::Frame& ui, const SettingsPageModel& model, Screen::SettingsPages& state,
                              trust::TrustState& trust);

}  // namespace tavrel::views
