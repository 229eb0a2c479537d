#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/base/time.hpp"
#include "desktop/update/update_center.hpp"

namespace tavrel::ui {
class Frame;
}

// The update banner over the desktop list and the Updates part of the About page: one view of the update service
// in two forms. Drawing it gives the person's choice; carry_out() hands it to the service.
namespace tavrel::views {

struct UpdateAction {
  struct Download {};
  struct Cancel {};
  struct NotNow {};
  struct InstallAndRestart {};
  struct OpenDownload {
    std::string link;
  };
  struct CheckNow {};
  struct ShowNotes {
    std::string version;
    std::string notes;
  };

  std::variant<Download, Cancel, NotNow, InstallAndRestart, OpenDownload, CheckNow, ShowNotes> what;
};

struct PanelButton {
  std::string label;
  bool primary = false;
  UpdateAction action;
};

// What the panel shows for one state.
struct PanelLook {
  std::string status;
  bool warn = false;                   // the status goes in a warning notice
  std::optional<float> progress;       // 0 to 1; none: no bar
  bool progress_known = true;          // false: an animated bar
  std::optional<std::string> restart;  // the sentence above the Ready buttons
  std::vector<PanelButton> buttons;
};

PanelLook panel_look(const update::UpdateState& state, bool about, bool not_installed, bool sessions_running);

// About page: "Check for updates" waits while a check or a download runs.
bool check_enabled(const update::UpdateState& state);

// What the window must do after a choice; the service's part is done.
struct UpdateOutcome {
  bool close_window = false;
  std::optional<UpdateAction::ShowNotes> notes;  // to keep as the window's release notes
};

// Hands a choice to the service. Opening the download link goes through the shell after the link's check; when
// either fails, the log says so and nothing else does.
UpdateOutcome carry_out(update::UpdateCenter& center, const UpdateAction& action, Instant now);

// The banner (`about` false), drawn only when the service has something to offer, or the About form. The choice
// of this frame, if any.
std::optional<UpdateAction> update_panel(ui::Frame& ui, const update::UpdateCenter& center, bool about,
                                         bool sessions_running);

}  // namespace tavrel::views
