#pragma once

#include "stream/prefs/viewer_prefs.hpp"

namespace tavrel::prefs {

// The viewer preferences in the person's settings file, read anew each time and written under its lock.
class SettingsPrefsStore final : public PrefsStore {
 public:
  SavedPrefs saved_for(std::string_view destination) override;
  Result<> save(const std::optional<std::string>& destination, const SavedPref& pref, UnixMs now) override;
  Result<> touch(std::string_view destination, UnixMs now) override;
};

}  // namespace tavrel::prefs
