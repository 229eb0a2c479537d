#pragma once

#include <optional>

#include "common/base/file.hpp"

// The folders that follow from the environment, computed afresh on each call. Any thread may ask.
namespace tavrel::env {

// The program files folder's Tavrel\data: the machine settings file, the "tls" folder and the machine's credential.
// Warns once per process when the credential is missing here but lies in an old data folder.
Path machine_data_dir();

// Logs the warning when an old data folder under ProgramData holds the machine's credential. Says whether it did.
bool warn_old_data_dir(const Path& current);

// tavrel\logs in the local application data, when LOCALAPPDATA is set. The folder need not exist.
std::optional<Path> default_log_dir();

}  // namespace tavrel::env
