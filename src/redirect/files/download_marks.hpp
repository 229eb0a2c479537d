#pragma once

#include <vector>

#include "common/base/file.hpp"

// What of a received item carries the mark of another computer: the item itself, and for a folder every file and
// link-free entry below it, so that Windows warns before any of them is opened. Links and junctions are neither
// marked nor entered: what they point to was not received. Blocks on the disk.
namespace tavrel::files {

// The paths to mark, the item first. A folder that cannot be read, or a part of it, is left out without a word:
// the item itself is still marked.
std::vector<Path> paths_to_mark(const Path& item);

}  // namespace tavrel::files
