#pragma once

#include <memory>

#include "stream/media/clipboard_backend.hpp"

// The Windows clipboard as plain text. It keeps no state: every one reaches the one system clipboard, and each call
// opens and closes it.
namespace tavrel::clipboard {

std::shared_ptr<media::ClipboardBackend> system_clipboard();

}  // namespace tavrel::clipboard
