#include "redirect/files/download_marks.hpp"

#include "common/base/bytes.hpp"

namespace tavrel::files {

Path mark_of(const Path& path) {
  Path mark = path;
  mark += ":Zone.Identifier";
  return mark;
}

Result<> write_mark(const Path& path) { return write_file(mark_of(path), bytes_of(kZoneMark)); }

std::vector<Path> paths_to_mark(const Path& item) {
  std::vector<Path> marks{item};
  const auto top = file_info(item);
  if (!top || !top->is_folder || top->is_link) return marks;
  // The folders below are only walked: Windows warns of what is opened, and a folder is not.
  std::vector<Path> to_visit{item};
  while (!to_visit.empty()) {
    const Path folder = std::move(to_visit.back());
    to_visit.pop_back();
    const auto entries = list_folder(folder);
    if (!entries) continue;
    for (const FolderEntry& entry : *entries) {
      if (entry.info.is_link) continue;
      if (entry.info.is_folder) {
        to_visit.push_back(folder / entry.name);
      } else {
        marks.push_back(folder / entry.name);
      }
    }
  }
  return marks;
}

}  // namespace tavrel::files
