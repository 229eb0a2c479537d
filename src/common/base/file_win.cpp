#include "common/base/file.hpp"

#include <windows.h>

#include <algorithm>

#include "common/base/scope.hpp"
#include "common/base/wide_win.hpp"

namespace tavrel {
namespace {

HANDLE as_handle(intptr_t value) { return reinterpret_cast<HANDLE>(value); }

DWORD one_call(size_t size) { return static_cast<DWORD>(std::min<size_t>(size, 1 << 30)); }

Result<> outcome(BOOL succeeded) {
  if (!succeeded) return fail(last_os_error());
  return {};
}

// WIN32_FIND_DATAW and WIN32_FILE_ATTRIBUTE_DATA name these members alike.
FileInfo info_from(const auto& data, bool is_link) {
  constexpr int64_t kUnixEpochMs = 11'644'473'600'000;
  const uint64_t ticks = uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32 | data.ftLastWriteTime.dwLowDateTime;
  return {.is_folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
          .is_link = is_link,
          .size = uint64_t{data.nFileSizeHigh} << 32 | data.nFileSizeLow,
          .modified_unix_ms = static_cast<int64_t>(ticks / 10'000) - kUnixEpochMs};
}

// A cloud file is a reparse point too, but stands for itself.
bool is_link(const WIN32_FIND_DATAW& data) {
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && IsReparseTagNameSurrogate(data.dwReserved0);
}

bool is_link(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path.c_str(), &data);
  return search != INVALID_HANDLE_VALUE && FindClose(search) && is_link(data);
}

}  // namespace

std::wstring long_path(const Path& path) {
  constexpr size_t kLongestPlain = MAX_PATH - 13;  // a folder must leave room for an 8.3 name
  const std::wstring& given = path.native();
  if (given.starts_with(LR"(\\?\)") || (path.is_absolute() && given.size() <= kLongestPlain)) return given;

  std::wstring full(GetFullPathNameW(given.c_str(), 0, nullptr, nullptr), 0);
  full.resize(GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
  if (full.size() <= kLongestPlain) return given;
  return full.starts_with(LR"(\\)") ? LR"(\\?\UNC)" + full.substr(1) : LR"(\\?\)" + full;
}

Result<File> File::open(const Path& path, Mode mode) {
  const DWORD disposition = mode == Mode::Read ? OPEN_EXISTING : mode == Mode::Overwrite ? CREATE_ALWAYS : CREATE_NEW;
  // Without FILE_WRITE_DATA every write goes to the end of the file.
  const DWORD access = mode == Mode::Read        ? GENERIC_READ
                       : mode == Mode::AppendNew ? FILE_GENERIC_WRITE & ~FILE_WRITE_DATA
                                                 : GENERIC_WRITE;
  HANDLE handle = CreateFileW(long_path(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return fail(last_os_error());
  return File(reinterpret_cast<intptr_t>(handle));
}

File::~File() {
  if (handle_ != kClosed) CloseHandle(as_handle(handle_));
}

Result<> File::seek(uint64_t offset) {
  LARGE_INTEGER distance{};
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return outcome(SetFilePointerEx(as_handle(handle_), distance, nullptr, FILE_BEGIN));
}

Result<size_t> File::read(std::span<uint8_t> into) {
  DWORD count = 0;
  TRY(outcome(ReadFile(as_handle(handle_), into.data(), one_call(into.size()), &count, nullptr)));
  return count;
}

Result<> File::write(ByteView bytes) {
  for (DWORD count = 0; !bytes.empty(); bytes = bytes.subspan(count)) {
    TRY(outcome(WriteFile(as_handle(handle_), bytes.data(), one_call(bytes.size()), &count, nullptr)));
  }
  return {};
}

Result<> File::flush_to_disk() { return outcome(FlushFileBuffers(as_handle(handle_))); }

Result<uint64_t> File::size() const {
  LARGE_INTEGER size;
  TRY(outcome(GetFileSizeEx(as_handle(handle_), &size)));
  return size.QuadPart;
}

Result<FileInfo> file_info(const Path& path) {
  const std::wstring name = long_path(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  TRY(outcome(GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)));
  return info_from(data, (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_link(name));
}

Result<std::vector<FolderEntry>> list_folder(const Path& folder) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(long_path(folder / L"*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return fail(last_os_error());
  const OnExit close([&] { FindClose(search); });

  std::vector<FolderEntry> entries;
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") entries.push_back({name, info_from(data, is_link(data))});
  } while (FindNextFileW(search, &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) return fail(last_os_error());
  return entries;
}

Result<> create_folder(const Path& folder) { return outcome(CreateDirectoryW(long_path(folder).c_str(), nullptr)); }

Result<> remove_file(const Path& path) { return outcome(DeleteFileW(long_path(path).c_str())); }

Result<> remove_empty_folder(const Path& folder) { return outcome(RemoveDirectoryW(long_path(folder).c_str())); }

Result<> rename_path(const Path& from, const Path& to, IfTaken if_taken) {
  const DWORD flags = if_taken == IfTaken::Replace ? MOVEFILE_REPLACE_EXISTING : 0;
  return outcome(MoveFileExW(long_path(from).c_str(), long_path(to).c_str(), flags));
}

}  // namespace tavrel
