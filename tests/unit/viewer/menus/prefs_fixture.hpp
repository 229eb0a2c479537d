#pragma once

#include <format>
#include <string>
#include <vector>

#include "stream/prefs/viewer_prefs.hpp"

namespace tavrel::menus {

// Remembers each save as "destination key=value".
class RecordingStore final : public prefs::PrefsStore {
 public:
  std::vector<std::string> saves;

  prefs::SavedPrefs saved_for(std::string_view) override { return {}; }
  Result<> save(const std::optional<std::string>& destination, const prefs::SavedPref& pref, UnixMs) override {
    const std::string value = std::visit([](const auto& held) { return std::format("{}", held); }, pref.value);
    saves.push_back(std::format("{} {}={}", destination.value_or("(person)"), pref.key, value));
    return {};
  }
  Result<> touch(std::string_view, UnixMs) override { return {}; }
};

// Preferences of their own, with TAVREL_HDR and TAVREL_CLIENT_444 as the test sets them.
struct PrefsFixture {
  explicit PrefsFixture(prefs::MarkSettings marks = {}) : prefs(marks) {}

  prefs::ViewerPrefs prefs;
  RecordingStore store;
};

}  // namespace tavrel::menus
