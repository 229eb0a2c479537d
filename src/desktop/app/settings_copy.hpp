#pragma once

#include <optional>
#include <string>

#include "common/settings/settings_file.hpp"

// The window's copy of the person's settings. Every change is one read-modify-write of the file that sets only
// what changed, after which the copy is the file as read again; a failed write becomes the status line that the
// editor and the settings page show. Owned by the window's thread.
namespace tavrel::app {

class SettingsCopy {
 public:
  SettingsCopy() : settings_(settings::load()) {}

  const settings::Settings& get() const { return settings_; }
  const std::optional<std::string>& status() const { return status_; }

  // Whether the change was written.
  bool change(const settings::Change& change);
  void reload() { settings_ = settings::load(); }

 private:
  settings::Settings settings_;
  std::optional<std::string> status_;  // "Could not save to ..."
};

// The sidebar's fold, flipped and saved.
void toggle_orgs_collapsed(SettingsCopy& settings);

}  // namespace tavrel::app
