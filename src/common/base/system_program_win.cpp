#include "common/base/system_program.hpp"

#include <windows.h>

#include <vector>

#include "common/base/os_error.hpp"
#include "common/base/scope.hpp"
#include "common/base/wide_win.hpp"

namespace tavrel {
namespace {

using Handle = Owned<void, CloseHandle>;

constexpr size_t kMostOutput = 1 << 20;  // a report larger than this is not one we asked for
constexpr DWORD kPollMs = 10;

Result<Handle> owned(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return fail(last_os_error());
  return Handle(handle);
}

Result<> check(BOOL succeeded) {
  if (!succeeded) return fail(last_os_error());
  return {};
}

Result<std::wstring> system_folder() {
  std::wstring folder(MAX_PATH, L'\0');
  const UINT length = GetSystemDirectoryW(folder.data(), MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return fail(last_os_error());
  folder.resize(length);
  return folder;
}

// An argument as the C runtime's parser reads it back: quoted when it must be, backslashes doubled before a quote.
std::wstring command_line_word(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring_view::npos) return std::wstring(argument);
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (const wchar_t character : argument) {
    if (character == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += character;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

struct Child {
  Handle process;
  Handle output;  // our end of its standard output
};

Result<Child> start(const std::wstring& program, std::wstring line, const std::wstring& folder) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  TRY(check(CreatePipe(&read, &write, &inherit, 0)));
  Handle ours(read);
  const Handle theirs(write);
  TRY(check(SetHandleInformation(ours.get(), HANDLE_FLAG_INHERIT, 0)));
  const Handle null_in = TRY(owned(
      CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr)));
  const Handle null_out = TRY(owned(
      CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr)));

  HANDLE passed[] = {null_in.get(), theirs.get(), null_out.get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::byte> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  TRY(check(InitializeProcThreadAttributeList(attributes, 1, 0, &size)));
  const OnExit release([&] { DeleteProcThreadAttributeList(attributes); });
  TRY(check(UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, passed, sizeof passed, nullptr,
                                      nullptr)));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = null_in.get();
  startup.StartupInfo.hStdOutput = theirs.get();
  startup.StartupInfo.hStdError = null_out.get();
  startup.lpAttributeList = attributes;
  PROCESS_INFORMATION started{};
  // The system folder is also its current one, so that nothing it looks for beside itself comes from ours.
  TRY(check(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                           CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, folder.c_str(),
                           &startup.StartupInfo, &started)));
  CloseHandle(started.hThread);
  return Child{.process = Handle(started.hProcess), .output = std::move(ours)};
}

// What the pipe holds now, without waiting for more.
void take_waiting(HANDLE pipe, Bytes& output) {
  DWORD waiting = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
    uint8_t chunk[4096];
    DWORD count = 0;
    if (!ReadFile(pipe, chunk, std::min<DWORD>(waiting, sizeof chunk), &count, nullptr) || count == 0) return;
    if (output.size() < kMostOutput) output.insert(output.end(), chunk, chunk + count);
  }
}

}  // namespace

// The pipe is read while the program runs, so that a full pipe never stalls it, and only what is waiting is taken:
// a program of its own that it left running with our pipe cannot hold us past the limit.
Result<Bytes> run_system_program(std::string_view name, std::span<const std::string> arguments, Duration limit) {
  const std::wstring folder = TRY(system_folder(), "finding the system folder");
  const std::wstring program = folder + L"\\" + widen(name);
  std::wstring line = command_line_word(program);
  for (const std::string& argument : arguments) line += L" " + command_line_word(widen(argument));
  const Child child = TRY(start(program, std::move(line), folder), std::format("starting {}", name));

  const Instant deadline = Clock::now() + limit;
  Bytes output;
  for (;;) {
    take_waiting(child.output.get(), output);
    const DWORD waited = WaitForSingleObject(child.process.get(), kPollMs);
    if (waited == WAIT_OBJECT_0) break;
    if (waited != WAIT_TIMEOUT) return fail(last_os_error().context(std::format("waiting for {}", name)));
    if (Clock::now() >= deadline) {
      TerminateProcess(child.process.get(), 1);
      WaitForSingleObject(child.process.get(), 5000);
      return fail("{} did not finish within {} ms", name, whole_ms(limit));
    }
  }
  take_waiting(child.output.get(), output);
  return output;
}

}  // namespace tavrel
