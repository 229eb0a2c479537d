#pragma once

#include <functional>
#include <optional>

#include "common/base/file.hpp"
#include "common/base/ms_stamp.hpp"
#include "common/settings/settings.hpp"

// The person's settings file, client.json in the roaming application data. Nothing is kept in memory: every load
// and every update reads the file anew. Writes replace the file whole, so a reader sees the old or the new one.
// Any thread may call these; update() blocks for as long as it waits for the lock.
namespace tavrel::settings {

// Absent without APPDATA.
std::optional<Path> settings_path();
// The older name of the folder, read only while the current file does not exist.
std::optional<Path> legacy_settings_path();

// What the file says, or the defaults when there is none or it cannot be read. Never writes.
Settings load();

// The defaults when the file cannot be read; when it does not parse, with a warning.
Settings read_settings(const Path& path);

// Replaces the file through a temporary file beside it, creating the folder first.
Result<> write_settings(const Path& path, const Settings& settings);

// The whole file becomes `bytes`, or nothing changes: a temporary file beside it, flushed, then renamed over it.
Result<> replace_file(const Path& target, std::string_view bytes);

// Temporary files of `target` that an interrupted write left, once they are an hour old.
void remove_stale_temporaries(const Path& target, UnixMs now_unix_ms);

// One change, applied in place to the file's current record under the lock.
using Change = std::function<void(Settings&)>;

// Reads, changes and writes the file while holding its lock, so that no process loses another's change. Fails,
// changing nothing, when the lock is not had in time or the file is there but cannot be read. A file that does
// not parse is kept beside it under a name of its own, and the defaults take its place.
Result<> update(const Change& change);

// The same for a file of the caller's choice.
Result<> update_file(const Path& path, const std::optional<Path>& legacy, const Change& change);

}  // namespace tavrel::settings
