#pragma once

#include <memory>
#include <optional>
#include <string>

#include "desktop/portal/device_key.hpp"
#include "desktop/shell/engine.hpp"

// The desktop program's window: "Tavrel", 1100 by 720 points, at least 720 by 480, around the application object.
namespace tavrel::app {

// Runs until the window closes; the exit code. A window that cannot be made is said on standard error with
// "Error: " and ends with 1. `dev_credential` is the development broker's, from the settings; `device_keys` are the
// process's keys in memory, which every login's portal makes and signs with.
int run_window(shell::DesktopEngine engine, std::optional<std::string> dev_credential,
               std::shared_ptr<portal::device_key::MemoryKeys> device_keys);

}  // namespace tavrel::app
