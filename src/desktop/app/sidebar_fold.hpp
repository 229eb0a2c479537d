#pragma once

#include "desktop/views/settings_store.hpp"

namespace tavrel::app {

// The sidebar's fold, flipped and saved as its own key.
void toggle_orgs_collapsed(views::SettingsStore& settings);

}  // namespace tavrel::app
