#include "desktop/app/sidebar_fold.hpp"

namespace tavrel::app {

void toggle_orgs_collapsed(views::SettingsStore& settings) {
  const bool folded = !settings.current().orgs_collapsed.value_or(false);
  settings.write([folded](settings::Settings& file) { file.orgs_collapsed = folded; });
}

}  // namespace tavrel::app
