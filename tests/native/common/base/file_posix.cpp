#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "common/base/file.hpp"
#include "common/base/scope.hpp"

namespace tavrel {
namespace {

template <class T>
Result<T> checked(T returned) {
  if (returned < 0) return fail(last_os_error());
  return returned;
}

Result<> outcome(int returned) {
  return checked(returned).transform([](int) {});
}

}  // namespace

Error os_error(uint32_t code) {
  const OsError::Class what = code == ENOENT                    ? OsError::NotFound
                              : code == EEXIST                  ? OsError::AlreadyExists
                              : code == EACCES || code == EPERM ? OsError::AccessDenied
                              : code == ENOSPC                  ? OsError::DiskFull
                                                                : OsError::Other;
  return {OsError{code, what},
          std::format("{} (os error {})", std::generic_category().message(static_cast<int>(code)), code)};
}

Error last_os_error() { return os_error(static_cast<uint32_t>(errno)); }

Result<File> File::open(const Path& path, Mode mode) {
  const int flags = mode == Mode::Read        ? O_RDONLY
                    : mode == Mode::Overwrite ? O_WRONLY | O_CREAT | O_TRUNC
                    : mode == Mode::CreateNew ? O_WRONLY | O_CREAT | O_EXCL
                                              : O_WRONLY | O_CREAT | O_EXCL | O_APPEND;
  return File(TRY(checked(::open(path.c_str(), flags | O_CLOEXEC, 0666))));
}

File::~File() {
  if (handle_ != kClosed) close(static_cast<int>(handle_));
}

Result<> File::seek(uint64_t offset) {
  return outcome(lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) != -1 ? 0 : -1);
}

Result<size_t> File::read(std::span<uint8_t> into) {
  return checked(::read(static_cast<int>(handle_), into.data(), into.size()));
}

Result<> File::write(ByteView bytes) {
  while (!bytes.empty()) {
    const ssize_t count = TRY(checked(::write(static_cast<int>(handle_), bytes.data(), bytes.size())));
    bytes = bytes.subspan(static_cast<size_t>(count));
  }
  return {};
}

Result<> File::flush_to_disk() { return outcome(fsync(static_cast<int>(handle_))); }

Result<uint64_t> File::size() const {
  struct stat status{};
  TRY(outcome(fstat(static_cast<int>(handle_), &status)));
  return status.st_size;
}

Result<FileInfo> file_info(const Path& path) {
  struct stat status{};
  TRY(outcome(lstat(path.c_str(), &status)));
  return FileInfo{.is_folder = S_ISDIR(status.st_mode),
                  .is_link = S_ISLNK(status.st_mode),
                  .size = static_cast<uint64_t>(status.st_size),
                  .modified_unix_ms = status.st_mtim.tv_sec * 1000 + status.st_mtim.tv_nsec / 1'000'000};
}

Result<std::vector<FolderEntry>> list_folder(const Path& folder) {
  const Owned<DIR, closedir> listing(opendir(folder.c_str()));
  if (!listing) return fail(last_os_error());
  std::vector<FolderEntry> entries;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (const auto info = file_info(folder / name)) entries.push_back({name, *info});
  }
  return entries;
}

Result<> create_folder(const Path& folder) { return outcome(mkdir(folder.c_str(), 0777)); }

Result<> remove_file(const Path& path) { return outcome(unlink(path.c_str())); }

Result<> remove_empty_folder(const Path& folder) { return outcome(rmdir(folder.c_str())); }

Result<> rename_path(const Path& from, const Path& to, IfTaken if_taken) {
  const unsigned flags = if_taken == IfTaken::Fail ? RENAME_NOREPLACE : 0;
  return outcome(renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags));
}

}  // namespace tavrel
