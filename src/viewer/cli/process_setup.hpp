#pragma once

#include "common/base/error.hpp"

// What the viewer asks of Windows for its own process, before anything else runs.
namespace tavrel::cli {

// One taskbar button for every Tavrel window, the desktop program's included.
Result<> set_taskbar_identity();

}  // namespace tavrel::cli
