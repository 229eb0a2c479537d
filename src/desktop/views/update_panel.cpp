#include "desktop/views/update_panel.hpp"

#include <algorithm>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"
#include "desktop/portal/links.hpp"

namespace tavrel::views {
namespace {

constexpr log::Target kLog{"tavrel::views"};

using update::UpdateState;

std::string_view restart_sentence(bool installed, bool sessions_running) {
  if (installed) {
    return sessions_running ? "Restarting closes Tavrel and your open sessions, and opens the new version."
                            : "Restarting closes Tavrel and opens the new version.";
  }
  return sessions_running ? "Installing closes Tavrel and your open sessions; Tavrel starts again when it is done."
                          : "Installing closes Tavrel; it starts again when it is done.";
}

void open_download(const std::string& link) {
  auto checked = portal::check_link(link, portal::LinkKind::Https);
  Result<> opened = checked ? portal::open_in_browser(*checked) : Result<>(std::unexpected(checked.error()));
  if (!opened) kLog.warn("update: could not open the download", {{"error", opened.error()}});
}

}  // namespace

PanelLook panel_look(const UpdateState& state, bool about, bool not_installed, bool sessions_running) {
  PanelLook look;
  look.status = state.status_text(not_installed);
  look.warn = state.failed();
  if (const auto* available = std::get_if<UpdateState::Available>(&state.what)) {
    if (not_installed) {
      look.buttons.push_back({"Open the download", true, {UpdateAction::OpenDownload{available->download_link}}});
    } else {
      look.buttons.push_back({"Download", true, {UpdateAction::Download{}}});
    }
    if (available->notes && !trim(*available->notes).empty()) {
      look.buttons.push_back({"Show notes", false, {UpdateAction::ShowNotes{available->version, *available->notes}}});
    }
    if (!about) look.buttons.push_back({"Not now", false, {UpdateAction::NotNow{}}});
  } else if (const auto* downloading = std::get_if<UpdateState::Downloading>(&state.what)) {
    const bool known = downloading->total_bytes && *downloading->total_bytes > 0;
    look.progress_known = known;
    look.progress = known ? std::min(1.f, static_cast<float>(static_cast<double>(downloading->done_bytes) /
                                                             static_cast<double>(*downloading->total_bytes)))
                          : 0.f;
    if (!downloading->installing) look.buttons.push_back({"Cancel", false, {UpdateAction::Cancel{}}});
  } else if (const auto* ready = std::get_if<UpdateState::Ready>(&state.what)) {
    look.restart = std::string(restart_sentence(ready->installed, sessions_running));
    look.buttons.push_back(
        {ready->installed ? "Restart" : "Install and restart", true, {UpdateAction::InstallAndRestart{}}});
    if (!about) look.buttons.push_back({"Later", false, {UpdateAction::NotNow{}}});
  } else if (state.is<UpdateState::DownloadFailed>() || state.is<UpdateState::InstallFailed>()) {
    look.buttons.push_back({"Try again", true, {UpdateAction::Download{}}});
    if (!about) look.buttons.push_back({"Not now", false, {UpdateAction::NotNow{}}});
  }
  return look;
}

bool check_enabled(const UpdateState& state) {
  return !state.is<UpdateState::Checking>() && !state.is<UpdateState::Downloading>();
}

UpdateOutcome carry_out(update::UpdateCenter& center, const UpdateAction& action, Instant now) {
  UpdateOutcome outcome;
  std::visit(Overloaded{
                 [&](const UpdateAction::Download&) { center.start_download(); },
                 [&](const UpdateAction::Cancel&) { center.cancel_download(); },
                 [&](const UpdateAction::NotNow&) { center.dismiss(); },
                 [&](const UpdateAction::InstallAndRestart&) { outcome.close_window = center.install_and_close(); },
                 [&](const UpdateAction::OpenDownload& open) { open_download(open.link); },
                 [&](const UpdateAction::CheckNow&) {
                   center.forget_dismissed();
                   center.start_check(true, now);
                 },
                 [&](const UpdateAction::ShowNotes& notes) { outcome.notes = notes; },
             },
             action.what);
  return outcome;
}

}  // namespace tavrel::views
