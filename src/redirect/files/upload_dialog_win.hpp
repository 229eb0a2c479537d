#pragma once

#include <optional>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/file.hpp"

// The Windows file-open dialog with one more button, "Upload This Folder", so that the person picks either several
// files or whole folders in one dialog. Blocks the calling thread, which it makes a single-threaded COM apartment
// for the call; never the window's thread or the runtime.
namespace tavrel::files {

inline constexpr wchar_t kUploadDialogTitle[] = L"Upload to this desktop";

// A drive's root (C:\), or a network share's (\\server\share), however written: no folder to send.
bool is_drive_or_share_root(const Path& path);

// The chosen paths, none when the person cancelled; an error when the dialog would not open.
Result<std::vector<Path>> pick_files_and_folders(const std::optional<Path>& start_in);

}  // namespace tavrel::files
