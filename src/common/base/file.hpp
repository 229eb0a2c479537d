#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/os_error.hpp"

// Files, with errors as values of the kind OsError. Paths of any length work, and an open file can still be
// renamed, replaced or removed by others. Prefer these to <fstream> and the operations of <filesystem>.
namespace tavrel {

using Path = std::filesystem::path;

class File {
 public:
  enum class Mode {
    Read,
    CreateNew,  // for writing; fails when the name is taken
    Overwrite,  // for writing; creates or empties
    AppendNew,  // for writing at the end, whoever else writes; fails when the name is taken
  };

  static Result<File> open(const Path& path, Mode mode);

  File(File&& other) noexcept : handle_(std::exchange(other.handle_, kClosed)) {}
  File& operator=(File other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ~File();

  Result<size_t> read(std::span<uint8_t> into);  // 0 at the end
  Result<Bytes> read_to_end(size_t most = SIZE_MAX);
  Result<> write(ByteView bytes);  // all of them
  Result<> flush_to_disk();
  Result<uint64_t> size() const;
  Result<> seek(uint64_t offset);  // from the start

  intptr_t native_handle() const { return handle_; }

 private:
  static constexpr intptr_t kClosed = -1;

  explicit File(intptr_t handle) : handle_(handle) {}

  intptr_t handle_;
};

struct FileInfo {
  bool is_folder = false;
  bool is_link = false;  // a symbolic link or a junction, which is not followed
  uint64_t size = 0;
  int64_t modified_unix_ms = 0;
};

struct FolderEntry {
  Path name;
  FileInfo info;
};

Result<FileInfo> file_info(const Path& path);
inline bool path_exists(const Path& path) { return file_info(path).has_value(); }

Result<std::vector<FolderEntry>> list_folder(const Path& folder);  // in no particular order
Result<> create_folder(const Path& folder);                        // fails when the name is taken
Result<> create_folders(const Path& folder);                       // with its parents; it may exist
Result<> remove_file(const Path& path);
Result<> remove_empty_folder(const Path& folder);

enum class IfTaken { Fail, Replace };
Result<> rename_path(const Path& from, const Path& to, IfTaken if_taken);

Result<Bytes> read_file(const Path& path, size_t most = SIZE_MAX);
Result<std::string> read_text_file(const Path& path);  // refuses what is not UTF-8
Result<> write_file(const Path& path, ByteView bytes);

// The bytes as a text, or the error that read_text_file gives.
Result<std::string> utf8_content(ByteView bytes);

}  // namespace tavrel
