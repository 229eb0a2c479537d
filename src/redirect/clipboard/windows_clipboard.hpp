#pragma once

#include <memory>

#include "stream/lanes/clipboard_backend.hpp"

// The Windows clipboard as plain text. Every one reaches the one system clipboard; each write opens and closes it,
// and so does a read of what this one has neither read nor written. Used by one thread at a time.
namespace tavrel::clipboard {

std::shared_ptr<lanes::ClipboardBackend> system_clipboard();

}  // namespace tavrel::clipboard
