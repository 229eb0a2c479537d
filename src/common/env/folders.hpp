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

// The account's own application data folders, local (LOCALAPPDATA) and roaming (APPDATA), when the environment names
// them. These are the system's, not settings of ours, so they take no older name and no machine settings file; like
// the program files and ProgramData folders above they are read here, where settings are, and nowhere else.
std::optional<Path> local_app_data();
std::optional<Path> roaming_app_data();

}  // namespace tavrel::env
