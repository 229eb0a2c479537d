#include "redirect/files/partial_file.hpp"

#include <system_error>
#include <utility>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "redirect/files/download_marks.hpp"
#include "redirect/files/received_name.hpp"

namespace tavrel::files {

namespace {

constexpr log::Target kLog{"vesk_client::files"};

Path with_suffix(const Path& folder, std::string_view name) {
  return folder / to_path(std::string(name) + std::string(kPartialSuffix));
}

Path joined(Path path, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) path /= to_path(part);
  return path;
}

// The mark goes on the partial file before its first byte: on NTFS it is a stream of the file, which the rename
// takes along, so the file never stands under its final name unmarked. A disk without streams refuses it, and the
// front end's marking of the placed item says so again.
void mark_partial(const Path& partial) {
  if (auto marked = write_mark(partial); !marked) {
    kLog.warn("files: could not mark a download as from another computer", {{"error", marked.error()}});
  }
}

// Where a file system keeps the mark as a name of its own beside the file, that name is not taken along by a
// rename nor deleted with the file. Only ever called once the partial name is gone: on NTFS the mark went with the
// file, and this finds nothing.
void forget_partial_mark(const Path& partial) { std::ignore = remove_file(mark_of(partial)); }

}  // namespace

Result<PartialFile> PartialFile::create(const Path& folder, std::string_view name) {
  for (uint32_t attempt = 1; attempt <= kNameAttempts; ++attempt) {
    std::string candidate = candidate_name(name, attempt);
    if (path_exists(folder / to_path(candidate))) continue;
    Path partial = with_suffix(folder, candidate);
    auto file = File::open(partial, File::Mode::CreateNew);
    if (!file && is_os_error(file.error(), OsError::AlreadyExists)) continue;
    if (!file) return fail(std::move(file).error());
    mark_partial(partial);
    return PartialFile(std::move(*file), folder, std::move(candidate), std::move(partial));
  }
  return fail(Error(OsError{0, OsError::AlreadyExists}, "too many files of that name"));
}

PartialFile::~PartialFile() {
  file_.reset();
  if (partial_.empty()) return;
  std::ignore = remove_file(partial_);
  forget_partial_mark(partial_);
}

Result<> PartialFile::write_all(ByteView bytes) {
  if (!file_) return fail("the file is closed");
  return file_->write(bytes);
}

Result<Path> PartialFile::finish() && {
  if (!file_) return fail("the file is closed");
  TRY(file_->flush_to_disk(), "saving the file's data");
  file_.reset();
  for (uint32_t attempt = 1; attempt <= kNameAttempts; ++attempt) {
    Path target = folder_ / to_path(candidate_name(chosen_, attempt));
    if (path_exists(target)) continue;
    auto renamed = rename_path(partial_, target, IfTaken::Fail);  // never over what is there
    if (renamed) {
      forget_partial_mark(std::exchange(partial_, Path()));
      return target;
    }
    if (!is_os_error(renamed.error(), OsError::AlreadyExists)) return fail(std::move(renamed).error());
  }
  return fail("too many files of that name");
}

Result<PartialFolder> PartialFolder::create(const Path& folder, std::string_view name) {
  for (uint32_t attempt = 1; attempt <= kNameAttempts; ++attempt) {
    std::string candidate = candidate_name(name, attempt);
    if (path_exists(folder / to_path(candidate))) continue;
    Path partial = with_suffix(folder, candidate);
    auto made = create_folder(partial);
    if (!made && is_os_error(made.error(), OsError::AlreadyExists)) continue;
    if (!made) return fail(std::move(made).error());
    return PartialFolder(folder, std::move(candidate), std::move(partial));
  }
  return fail(Error(OsError{0, OsError::AlreadyExists}, "too many folders of that name"));
}

PartialFolder::~PartialFolder() {
  if (!partial_.empty()) remove_tree(partial_);
}

std::variant<PartialFile, RefuseReason> PartialFolder::start_file(const std::vector<std::string>& place,
                                                                  std::string_view name) {
  const Path inside = joined(partial_, place);
  auto file = create_folders(inside).and_then([&] { return PartialFile::create(inside, name); });
  if (!file) {
    kLog.warn("files: could not start a file in a folder", {{"error", file.error()}});
    return refuse::NoRoom{};
  }
  return std::move(*file);
}

Result<uint64_t> PartialFolder::make_dir(const std::vector<std::string>& place) {
  uint64_t made = 0;
  Path path = partial_;
  for (const std::string& part : place) {
    path /= to_path(part);
    if (auto created = create_folder(path); created) {
      ++made;
    } else if (!file_info(path).value_or(FileInfo{}).is_folder) {
      return fail(std::move(created).error());
    }
  }
  return made;
}

Result<Path> PartialFolder::put_in_place() && {
  for (uint32_t attempt = 1; attempt <= kNameAttempts; ++attempt) {
    Path target = folder_ / to_path(candidate_name(chosen_, attempt));
    if (path_exists(target)) continue;
    auto renamed = rename_path(partial_, target, IfTaken::Fail);
    if (renamed) {
      partial_.clear();
      return target;
    }
    if (!is_os_error(renamed.error(), OsError::AlreadyExists)) return fail(std::move(renamed).error());
  }
  return fail("too many folders of that name");
}

std::variant<Path, RefuseReason> prepare_destination(const Path& default_folder, uint64_t size,
                                                     const std::optional<Path>& chosen, const FreeBytes& free_bytes) {
  Path folder = chosen.value_or(default_folder);
  if (auto made = create_folders(folder); !made) {
    kLog.warn("files: could not make the folder", {{"error", made.error()}});
    return refuse::NoRoom{};
  }
  const auto free = free_bytes(folder);
  if (!free) return folder;
  const uint64_t usable = *free > kFreeSpaceReserve ? *free - kFreeSpaceReserve : 0;
  if (size > usable) return refuse::NoRoom{};
  return folder;
}

std::optional<uint64_t> disk_free_bytes(const Path& folder) {
  std::error_code error;
  const auto space = std::filesystem::space(folder, error);
  if (error) return std::nullopt;
  return space.available;
}

void remove_tree(const Path& folder) {
  if (auto entries = list_folder(folder)) {
    for (const FolderEntry& entry : *entries) {
      const Path path = folder / entry.name;
      if (entry.info.is_folder && !entry.info.is_link) {
        remove_tree(path);
      } else if (!remove_file(path) && entry.info.is_link) {
        std::ignore = remove_empty_folder(path);  // a junction goes as a folder, without its target
      }
    }
  }
  std::ignore = remove_empty_folder(folder);
}

std::variant<PartialFile, RefuseReason> SaveTarget::start_file(std::string_view name, uint64_t size,
                                                               const std::optional<Path>& chosen) const {
  auto folder = prepare_destination(downloads_, size, chosen, free_bytes_);
  if (auto* refused = std::get_if<RefuseReason>(&folder)) return std::move(*refused);
  auto file = PartialFile::create(std::get<Path>(folder), name);
  if (!file) {
    kLog.warn("files: could not start a file", {{"error", file.error()}});
    return refuse::NoRoom{};
  }
  return std::move(*file);
}

std::variant<PartialFolder, RefuseReason> SaveTarget::start_folder(std::string_view name, uint64_t size,
                                                                   const std::optional<Path>& chosen) const {
  auto folder = prepare_destination(downloads_, size, chosen, free_bytes_);
  if (auto* refused = std::get_if<RefuseReason>(&folder)) return std::move(*refused);
  auto made = PartialFolder::create(std::get<Path>(folder), name);
  if (!made) {
    kLog.warn("files: could not start a folder", {{"error", made.error()}});
    return refuse::NoRoom{};
  }
  return std::move(*made);
}

}  // namespace tavrel::files
