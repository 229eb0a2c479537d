#include "desktop/shell/child_process.hpp"

#include <windows.h>

#include <algorithm>
#include <map>

#include "common/base/os_error.hpp"
#include "common/base/wide_win.hpp"
#include "common/win/handle.hpp"
#include "desktop/shell/command_line.hpp"

namespace tavrel::shell {

struct ChildProcess::Handles {
  win::Handle process;
  win::Handle input;  // our end of the child's standard input, while open
  win::Handle output;
  uint32_t id = 0;
};

namespace {

Result<win::Handle> inheritable_null(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return win::own(CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
}

// The child's end is inheritable, ours is not.
Result<std::pair<win::Handle, win::Handle>> pipe_to_child(bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  TRY(win::check(CreatePipe(&read, &write, &inherit, 0)));
  win::Handle read_end(read);
  win::Handle write_end(write);
  auto& ours = child_reads ? write_end : read_end;
  TRY(win::check(SetHandleInformation(ours.get(), HANDLE_FLAG_INHERIT, 0)));
  return child_reads ? std::pair{std::move(read_end), std::move(write_end)}
                     : std::pair{std::move(write_end), std::move(read_end)};
}

Result<win::Handle> inheritable_copy(intptr_t handle) {
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(handle), GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return fail(Error(OutputNotShared{}, std::format("could not share the session log: {}", last_os_error())));
  }
  return win::Handle(copy);
}

// This process's environment with the additions in place, sorted as Windows keeps it.
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& additions) {
  const auto ignoring_case = [](const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  };
  std::map<std::wstring, std::wstring, decltype(ignoring_case)> variables(ignoring_case);
  const Owned<wchar_t, FreeEnvironmentStringsW> strings(GetEnvironmentStringsW());
  for (const wchar_t* entry = strings.get(); entry && *entry; entry += wcslen(entry) + 1) {
    const std::wstring_view text(entry);
    // Names such as "=C:" begin with the separator.
    const size_t equals = text.find(L'=', 1);
    if (equals == std::wstring_view::npos) continue;
    variables.insert_or_assign(std::wstring(text.substr(0, equals)), std::wstring(text.substr(equals + 1)));
  }
  for (const auto& [name, value] : additions) variables.insert_or_assign(widen(name), widen(value));
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
  return block + L'\0';
}

struct StandardHandles {
  win::Handle input;
  win::Handle output;
  win::Handle error;
};

Result<StandardHandles> child_handles(const ChildSpec& spec, ChildProcess::Handles& ours) {
  StandardHandles child;
  if (spec.input == ChildSpec::Input::Pipe) {
    auto [theirs, mine] = TRY(pipe_to_child(true));
    child.input = std::move(theirs);
    ours.input = std::move(mine);
  } else {
    child.input = TRY(inheritable_null(GENERIC_READ));
  }
  switch (spec.output) {
    case ChildSpec::Output::ToFile:
      child.output = TRY(inheritable_copy(spec.output_file->native_handle()));
      child.error = TRY(inheritable_copy(spec.output_file->native_handle()));
      return child;
    case ChildSpec::Output::Pipe: {
      auto [theirs, mine] = TRY(pipe_to_child(false));
      child.output = std::move(theirs);
      ours.output = std::move(mine);
      break;
    }
    case ChildSpec::Output::Null:
      child.output = TRY(inheritable_null(GENERIC_WRITE));
      break;
  }
  child.error = TRY(inheritable_null(GENERIC_WRITE));
  return child;
}

// Only the standard handles pass to the child, whatever else this process has made inheritable.
Result<> start_with_handles(const ChildSpec& spec, const StandardHandles& child, PROCESS_INFORMATION& started) {
  HANDLE passed[] = {child.input.get(), child.output.get(), child.error.get()};
  SIZE_T size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<std::byte> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  TRY(win::check(InitializeProcThreadAttributeList(attributes, 1, 0, &size)));
  const OnExit release([&] { DeleteProcThreadAttributeList(attributes); });
  TRY(win::check(UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, passed, sizeof passed,
                                           nullptr, nullptr)));

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = child.input.get();
  startup.StartupInfo.hStdOutput = child.output.get();
  startup.StartupInfo.hStdError = child.error.get();
  startup.lpAttributeList = attributes;

  const std::wstring program = spec.program.native();
  std::wstring line = widen(command_line(path_text(spec.program), spec.arguments));
  std::wstring environment = environment_block(spec.environment_additions);
  // A program named without a folder runs in this one, as it would with no folder given.
  const std::wstring folder = spec.program.parent_path().native();
  return win::check(CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                   CREATE_NO_WINDOW | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
                                   environment.data(), folder.empty() ? nullptr : folder.c_str(), &startup.StartupInfo,
                                   &started));
}

}  // namespace

OutputPipe::~OutputPipe() {
  if (handle_) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

Bytes OutputPipe::read_to_end() {
  Bytes bytes;
  uint8_t chunk[8192];
  DWORD count = 0;
  while (ReadFile(reinterpret_cast<HANDLE>(handle_), chunk, sizeof chunk, &count, nullptr) && count > 0) {
    bytes.insert(bytes.end(), chunk, chunk + count);
  }
  return bytes;
}

ChildProcess::ChildProcess(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&&) noexcept = default;
ChildProcess::~ChildProcess() = default;

Result<ChildProcess> ChildProcess::start(const ChildSpec& spec) {
  if (!spec.program.is_absolute()) return fail("only a program named by its full path is started");
  auto ours = std::make_unique<Handles>();
  const StandardHandles child = TRY(child_handles(spec, *ours));
  PROCESS_INFORMATION started{};
  TRY(start_with_handles(spec, child, started));
  CloseHandle(started.hThread);
  ours->process = win::Handle(started.hProcess);
  ours->id = started.dwProcessId;
  return ChildProcess(std::move(ours));
}

uint32_t ChildProcess::id() const {
  owner_.check();
  return handles_->id;
}

Result<std::optional<uint32_t>> ChildProcess::exit_code() const {
  owner_.check();
  const DWORD waited = WaitForSingleObject(handles_->process.get(), 0);
  if (waited == WAIT_TIMEOUT) return std::nullopt;
  if (waited != WAIT_OBJECT_0) return fail(last_os_error());
  DWORD code = 0;
  TRY(win::check(GetExitCodeProcess(handles_->process.get(), &code)));
  return code;
}

Result<> ChildProcess::write_input(ByteView bytes) {
  owner_.check();
  while (!bytes.empty()) {
    DWORD count = 0;
    const DWORD asked = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1 << 20));
    TRY(win::check(WriteFile(handles_->input.get(), bytes.data(), asked, &count, nullptr)));
    bytes = bytes.subspan(count);
  }
  return {};
}

void ChildProcess::close_input() {
  owner_.check();
  handles_->input.reset();
}

std::optional<OutputPipe> ChildProcess::take_output() {
  owner_.check();
  if (!handles_->output) return std::nullopt;
  return OutputPipe(reinterpret_cast<intptr_t>(handles_->output.release()));
}

void ChildProcess::terminate_and_wait() {
  owner_.check();
  TerminateProcess(handles_->process.get(), 1);
  WaitForSingleObject(handles_->process.get(), INFINITE);
}

}  // namespace tavrel::shell
