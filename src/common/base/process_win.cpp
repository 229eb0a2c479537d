#include "common/base/process.hpp"

#include <windows.h>

#include <bcrypt.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <vector>

#include "common/base/os_error.hpp"
#include "common/base/panic.hpp"
#include "common/base/scope.hpp"
#include "common/base/wide_win.hpp"

namespace tavrel {
namespace {

constexpr size_t kLongestPath = 32'768;

// A console takes UTF-16 whatever its code page; a file or a pipe gets the UTF-8 as it is.
void write_standard(DWORD stream, std::string_view text) {
  HANDLE handle = GetStdHandle(stream);
  DWORD count = 0;
  if (DWORD mode; GetConsoleMode(handle, &mode)) {
    const std::wstring wide = widen(text);
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &count, nullptr);
    return;
  }
  while (!text.empty() && WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &count, nullptr)) {
    text.remove_prefix(count);
  }
}

}  // namespace

std::vector<std::string> process_arguments() {
  int count = 0;
  const Owned<wchar_t*, LocalFree> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(narrow(wide.get()[i]));
  return arguments;
}

uint32_t process_id() { return GetCurrentProcessId(); }

Result<std::filesystem::path> program_path() {
  std::wstring path(kLongestPath, 0);
  path.resize(GetModuleFileNameW(nullptr, path.data(), kLongestPath));
  if (path.empty()) return fail(last_os_error());
  return path;
}

std::optional<std::filesystem::path> environment_path(std::string_view name) {
  const std::wstring wide_name = widen(name);
  std::wstring value(GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0), 0);
  if (value.empty()) return std::nullopt;  // an empty value still needs room for its terminator
  value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size())));
  return value;
}

std::optional<std::string> environment_text(std::string_view name) {
  const auto value = environment_path(name);
  if (!value) return std::nullopt;
  const std::u16string units(value->native().begin(), value->native().end());
  return is_utf16(units) ? std::optional(to_utf8(units)) : std::nullopt;
}

void write_stdout(std::string_view text) { write_standard(STD_OUTPUT_HANDLE, text); }

void write_stderr(std::string_view text) { write_standard(STD_ERROR_HANDLE, text); }

bool enable_stdout_colour() {
  HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) && SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

Result<std::string> read_stdin(size_t most) {
  std::string text(most, 0);
  size_t size = 0;
  for (DWORD count = 1; count > 0 && size < most; size += count) {
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &text[size], static_cast<DWORD>(most - size), &count, nullptr))
      continue;
    // A pipe ends with an error, and a process without an input has no handle.
    if (GetLastError() != ERROR_BROKEN_PIPE && GetLastError() != ERROR_INVALID_HANDLE) return fail(last_os_error());
    break;
  }
  return text.substr(0, size);
}

void fill_random(std::span<uint8_t> bytes) {
  ensure(BCRYPT_SUCCESS(
             BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG)),
         "the OS random source is unavailable; nothing in this process can be secure");
}

void name_this_thread(std::string_view name) { SetThreadDescription(GetCurrentThread(), widen(name).c_str()); }

bool wait_for_threads_named(std::string_view name, std::chrono::milliseconds limit) {
  const std::wstring wanted = widen(name);
  std::vector<HANDLE> threads;
  const OnExit close_all([&] {
    for (HANDLE thread : threads) CloseHandle(thread);
  });
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  THREADENTRY32 entry{.dwSize = sizeof(THREADENTRY32)};
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    const HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    PWSTR description = nullptr;
    const bool named = SUCCEEDED(GetThreadDescription(thread, &description)) && description && wanted == description;
    LocalFree(description);
    if (named) {
      threads.push_back(thread);
    } else {
      CloseHandle(thread);
    }
  }
  CloseHandle(snapshot);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (HANDLE thread : threads) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (WaitForSingleObject(thread, static_cast<DWORD>(std::max<int64_t>(left.count(), 0))) != WAIT_OBJECT_0)
      return false;
  }
  return true;
}

bool narrow_dll_search() {
  const bool narrowed = SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  // A load that asks for the older search order (LOAD_WITH_ALTERED_SEARCH_PATH) would still look in the current
  // folder.
  const bool current_folder_left_out = SetDllDirectoryW(L"");
  return narrowed && current_folder_left_out;
}

// ExitProcess would run the libraries' detach code beside the thread it means to outrun.
void end_process_now(int code) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  std::abort();
}

}  // namespace tavrel
