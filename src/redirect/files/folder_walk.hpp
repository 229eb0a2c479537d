#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/file.hpp"

// A folder that this computer sends, walked into what goes on the lane: its files, and the innermost folders that
// hold none, in name order, each folder's content where its name falls. Links and junctions are left out with all
// they point to, so that a folder cannot reach outside itself. Blocks on the disk.
namespace tavrel::files {

inline constexpr size_t kWalkDepthMax = 32;
inline constexpr size_t kWalkEntriesMax = 200'000;

struct FileEntry {
  std::vector<std::string> place;   // folders from the root down; for an empty folder, down to itself
  std::optional<std::string> name;  // none for an empty folder
  uint64_t size = 0;
  Path from_root;  // the file's own path below the root, which a name's text may not give back

  bool operator==(const FileEntry&) const = default;
};

Result<std::vector<FileEntry>> walk_folder(const Path& root);

// The file of an entry, opened for reading.
Result<File> open_in_folder(const Path& root, const FileEntry& entry);

}  // namespace tavrel::files
