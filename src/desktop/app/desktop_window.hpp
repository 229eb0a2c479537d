#pragma once

#include <optional>
#include <string>

#include "desktop/shell/engine.hpp"

// The desktop program's window: "Tavrel", 1100 by 720 points, at least 720 by 480, around the application object.
namespace tavrel::app {

// Runs until the window closes; the exit code. A window that cannot be made is said on standard error with
// "Error: " and ends with 1. `dev_credential` is the development broker's, from the settings.
int run_window(shell::DesktopEngine engine, std::optional<std::string> dev_credential);

}  // namespace tavrel::app
