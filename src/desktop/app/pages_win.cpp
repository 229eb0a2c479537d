// The editor and settings screens in the window's centre: each view draws, and what it returns is carried out here.
#include <imgui.h>

#include <chrono>

#include "common/base/log.hpp"
#include "common/build_info/build_info.hpp"
#include "common/env/folders.hpp"
#include "common/env/session_log.hpp"
#include "common/win/window.hpp"
#include "desktop/account/vault.hpp"
#include "desktop/app/folder_picker_win.hpp"
#include "desktop/app/frame_pieces_win.hpp"
#include "desktop/app/login_texts.hpp"
#include "desktop/shell/viewer_path.hpp"
#include "desktop/views/settings_page.hpp"

namespace tavrel::app {
namespace {

constexpr log::Target kLog{"tavrel"};

uint64_t unix_ns_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

std::string path_or(const std::optional<Path>& path, std::string_view otherwise) {
  return path ? path_text(*path) : std::string(otherwise);
}

views::AboutPaths about_paths() {
  const auto logs = env::default_log_dir();
  return {std::string(build_info::BuildInfo::current().version),
          path_or(settings::settings_path(), "the settings file"), path_or(logs, "none"),
          path_text(shell::client_exe_path()), path_or(env::session_log_dir(std::nullopt, logs), "none")};
}

void choose_download_folder(ui::Frame& ui, DesktopApp& app) {
  auto picked = pick_folder(ui.window().hwnd(), views::kFolderPickerTitle);
  if (!picked) return app.settings.set_status(picked.error().chain());
  if (*picked) app.settings.write(views::download_folder_change(**picked));
}

// What the page left to the window: the folder picker, the trust list, the probe, the clipboard and updates.
void carry_out_window_part(ui::Frame& ui, DesktopApp& app, const views::SettingsChoices& choices) {
  if (choices.pick_folder) choose_download_folder(ui, app);
  if (choices.trust) views::carry_out_trust(app.trust, *choices.trust);
  if (choices.check_computer) app.probe.start(app.repaint());
  if (choices.copy_report) ImGui::SetClipboardText(choices.copy_report->c_str());
  if (choices.update) carry_out_update(ui, app, *choices.update);
}

}  // namespace

void carry_out_update(ui::Frame& ui, DesktopApp& app, const views::UpdateAction& action) {
  const views::UpdateOutcome outcome = views::carry_out(app.updates, action, ui.now());
  if (outcome.notes) {
    kLog.info("release notes shown", {{"version", outcome.notes->version}});
    app.release_notes = outcome.notes;
  }
  if (outcome.close_window) PostMessageW(ui.window().hwnd(), WM_CLOSE, 0, 0);
}

bool editor_page(ui::Frame& ui, DesktopApp& app, views::ConnectionEditor& editor, UnixMs now_unix_ms) {
  const views::EditorOutputs outputs =
      views::connection_editor(ui, editor, app.settings.current(), app.settings.status());
  return views::apply_editor_outputs(outputs, editor, app.settings, app.notes, now_unix_ms, unix_ns_now());
}

bool settings_screen(ui::Frame& ui, DesktopApp& app, views::Screen::SettingsPages& pages, UnixMs now_unix_ms) {
  if (pages.section == views::kDeploymentsSection) views::tend_trust_page(app.trust);
  const views::AboutPaths about = about_paths();
  const views::SettingsPageModel model{
      .settings = app.settings.current(),
      .status = app.settings.status(),
      .orgs = app.orgs,
      .probe = app.probe,
      .updates = app.updates,
      .about = about,
      .labels =
          [&app](size_t position) {
            return views::LoginLabels{login_name(app.orgs, position), login_host_text(app.orgs.logins(), position)};
          },
      .tile = [&app](ui::Frame& frame, size_t position, float side) { login_tile(frame, app, position, side); },
      .sessions_running = !app.sessions().empty(),
      .now_unix_ms = now_unix_ms,
      .notes = &app.notes,
  };
  const views::SettingsChoices choices = views::settings_page(ui, model, pages, app.trust);
  const views::SettingsHands hands{
      .orgs = app.orgs,
      .forget_kept = [] { account::vault::forget_all(); },
      .write = [&app](const settings::Change& change) { return app.settings.write(change); },
      .notes = app.notes};
  const bool to_list = views::carry_out_settings(choices, hands);
  if (choices.section) pages.section = *choices.section;
  carry_out_window_part(ui, app, choices);
  return to_list;
}

}  // namespace tavrel::app
