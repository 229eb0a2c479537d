#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/base/error.hpp"
#include "common/base/thread_owner.hpp"
#include "common/settings/settings.hpp"
#include "common/settings/settings_file.hpp"

// The window's copy of the person's settings and the rule for changing them: each change is one read-modify-write
// of the file that sets only what changed, after which the copy is the file as read again. A failed write becomes
// the window's status message, and the next good one clears it. Owned by the application object, on its thread.
namespace tavrel::views {

class SettingsStore {
 public:
  using Update = std::function<Result<>(const settings::Change&)>;
  using Load = std::function<settings::Settings()>;

  // `where` names the file in the status message: its path, or "the settings file".
  SettingsStore(Update update, Load load, std::string where);
  // The person's own file.
  static SettingsStore person_file();

  const settings::Settings& current() const {
    owner_.check();
    return current_;
  }
  // One write; true when it went through. The copy is re-read either way.
  bool write(const settings::Change& change);
  void reload() {
    owner_.check();
    current_ = load_();
  }

  // "Could not save to <where>: <why>", until a write succeeds.
  const std::optional<std::string>& status() const {
    owner_.check();
    return status_;
  }
  void set_status(std::optional<std::string> status) {
    owner_.check();
    status_ = std::move(status);
  }

 private:
  Update update_;
  Load load_;
  std::string where_;
  settings::Settings current_;
  std::optional<std::string> status_;
  ThreadOwner owner_{"SettingsStore"};
};

}  // namespace tavrel::views
