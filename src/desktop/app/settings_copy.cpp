#include "desktop/app/settings_copy.hpp"

#include <format>

#include "common/base/text.hpp"

namespace tavrel::app {

bool SettingsCopy::change(const settings::Change& change) {
  const auto written = settings::update(change);
  if (written) {
    status_.reset();
  } else {
    const auto path = settings::settings_path();
    status_ = std::format("Could not save to {}: {}", path ? path_text(*path) : std::string("the settings file"),
                          written.error().chain());
  }
  reload();
  return written.has_value();
}

void toggle_orgs_collapsed(SettingsCopy& settings) {
  const bool folded = !settings.get().orgs_collapsed.value_or(false);
  settings.change([folded](settings::Settings& file) { file.orgs_collapsed = folded; });
}

}  // namespace tavrel::app
