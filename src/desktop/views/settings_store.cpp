#include "desktop/views/settings_store.hpp"

#include <format>

#include "common/base/text.hpp"

namespace tavrel::views {

SettingsStore::SettingsStore(Update update, Load load, std::string where)
    : update_(std::move(update)), load_(std::move(load)), where_(std::move(where)), current_(load_()) {}

SettingsStore SettingsStore::person_file() {
  const auto path = settings::settings_path();
  return SettingsStore([](const settings::Change& change) { return settings::update(change); },
                       [] { return settings::load(); }, path ? path_text(*path) : "the settings file");
}

bool SettingsStore::write(const settings::Change& change) {
  owner_.check();
  auto written = update_(change);
  current_ = load_();
  if (!written) {
    status_ = std::format("Could not save to {}: {}", where_, written.error());
    return false;
  }
  status_.reset();
  return true;
}

}  // namespace tavrel::views
