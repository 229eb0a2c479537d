#pragma once

#include <string_view>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/file.hpp"

// What of a received item carries the mark of another computer: the item itself, and for a folder every file and
// link-free entry below it, so that Windows warns before any of them is opened. Links and junctions are neither
// marked nor entered: what they point to was not received. Blocks on the disk.
namespace tavrel::files {

// Internet zone: Windows asks before it runs or opens what carries it.
inline constexpr std::string_view kZoneMark = "[ZoneTransfer]\r\nZoneId=3\r\n";

// The stream that holds a path's mark.
Path mark_of(const Path& path);
// Writes the mark on one path, over any mark it had. A disk without streams (FAT, some shares) refuses it.
Result<> write_mark(const Path& path);

// The paths to mark, the item first. A folder that cannot be read, or a part of it, is left out without a word:
// the item itself is still marked.
std::vector<Path> paths_to_mark(const Path& item);

}  // namespace tavrel::files
