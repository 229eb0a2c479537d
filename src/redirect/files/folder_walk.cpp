#include "redirect/files/folder_walk.hpp"

#include <algorithm>

#include "common/base/text.hpp"

namespace tavrel::files {

namespace {

struct Walk {
  std::vector<FileEntry> entries;

  Result<> folder(const Path& path, const Path& from_root, const std::vector<std::string>& place, size_t depth) {
    if (depth > kWalkDepthMax) return fail("that folder goes too deep");
    auto listed = TRY(list_folder(path));
    std::vector<std::pair<std::string, FolderEntry>> named;
    named.reserve(listed.size());
    for (FolderEntry& entry : listed) named.emplace_back(path_text(entry.name), std::move(entry));
    std::ranges::sort(named, {}, &std::pair<std::string, FolderEntry>::first);  // byte order of the UTF-8 names
    const size_t before = entries.size();
    for (const auto& [name, entry] : named) {
      if (entry.info.is_link) continue;
      if (entry.info.is_folder) {
        std::vector<std::string> inner = place;
        inner.push_back(name);
        TRY(folder(path / entry.name, from_root / entry.name, inner, depth + 1));
        continue;
      }
      if (entries.size() >= kWalkEntriesMax) return fail("that folder has too many files");
      entries.push_back({place, name, entry.info.size, from_root / entry.name});
    }
    // A folder that holds no file at any depth still arrives, as itself; the root is the offer itself.
    if (depth > 0 && entries.size() == before) entries.push_back({place, std::nullopt, 0, from_root});
    return {};
  }
};

}  // namespace

Result<std::vector<FileEntry>> walk_folder(const Path& root) {
  Walk walk;
  TRY(walk.folder(root, Path(), {}, 0));
  return std::move(walk.entries);
}

Result<File> open_in_folder(const Path& root, const FileEntry& entry) {
  if (!entry.name) return fail("an empty folder has no file to open");
  return File::open(root / entry.from_root, File::Mode::Read);
}

}  // namespace tavrel::files
