#include "common/base/file.hpp"

#include <algorithm>

#include "common/base/text.hpp"

namespace tavrel {

Result<Bytes> File::read_to_end(size_t most) {
  constexpr size_t kStep = 64 * 1024;
  Bytes bytes;
  while (bytes.size() < most) {
    const size_t had = bytes.size();
    bytes.resize(had + std::min(kStep, most - had));
    const size_t count = TRY(read(std::span(bytes).subspan(had)));
    bytes.resize(had + count);
    if (count == 0) break;
  }
  return bytes;
}

Result<> create_folders(const Path& folder) {
  Result<> created = create_folder(folder);
  if (!created && is_os_error(created.error(), OsError::NotFound) && folder.has_relative_path()) {
    TRY(create_folders(folder.parent_path()));
    created = create_folder(folder);
  }
  if (created || file_info(folder).value_or(FileInfo{}).is_folder) return {};
  return created;
}

Result<Bytes> read_file(const Path& path, size_t most) {
  File file = TRY(File::open(path, File::Mode::Read));
  return file.read_to_end(most);
}

Result<std::string> utf8_content(ByteView bytes) {
  if (!is_utf8(text_of(bytes))) return fail("stream did not contain valid UTF-8");
  return std::string(text_of(bytes));
}

Result<std::string> read_text_file(const Path& path) { return read_file(path).and_then(utf8_content); }

Result<> write_file(const Path& path, ByteView bytes) {
  File file = TRY(File::open(path, File::Mode::Overwrite));
  return file.write(bytes);
}

}  // namespace tavrel
