#include "viewer/cli/usb_support.hpp"

#include <windows.h>

#include <shellapi.h>

#include "common/base/os_error.hpp"
#include "common/base/process.hpp"
#include "common/base/scope.hpp"
#include "common/base/text.hpp"
#include "common/base/wide_win.hpp"
#include "common/win/handle.hpp"

namespace tavrel::cli {
namespace {

// The package, open and shared for reading only, so that nobody changes it before the installer has read it.
struct VerifiedPackage {
  win::Handle file;
  std::string final_path;
};

Result<std::filesystem::path> installer_path() {
  const auto program = TRY(program_path());
  if (!program.has_parent_path()) return fail("no folder for this program");
  auto path = usb_installer_path(program);
  std::error_code error;
  if (!std::filesystem::exists(path, error))
    return fail("{} is missing: install Tavrel with its installer", path_text(path));
  return path;
}

Result<Bytes> read_whole(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return fail(last_os_error());
  Bytes content(static_cast<size_t>(size.QuadPart));
  size_t done = 0;
  while (done < content.size()) {
    DWORD got = 0;
    const auto chunk = static_cast<DWORD>(std::min<size_t>(content.size() - done, 1 << 20));
    if (!ReadFile(file, content.data() + done, chunk, &got, nullptr)) return fail(last_os_error());
    if (got == 0) return fail("the file ended early");
    done += got;
  }
  return content;
}

Result<std::string> final_path_of(HANDLE file) {
  std::wstring buffer(1024, L'\0');
  const DWORD length = GetFinalPathNameByHandleW(file, buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  if (length == 0 || length >= buffer.size()) return fail(last_os_error());
  buffer.resize(length);
  const std::u16string units(buffer.begin(), buffer.end());
  if (!is_utf16(units)) return fail("the package's final path is not Unicode");
  return to_utf8(units);
}

Result<VerifiedPackage> check_usb_installer(const std::filesystem::path& path) {
  const std::string shown = path_text(path);
  auto file = win::own(CreateFileW(long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fail("opening {}: {}", shown, file.error());
  auto content = read_whole(file->get());
  if (!content) return fail("reading {}: {}", shown, content.error());
  TRY(check_installer_digest(*content, expected_installer_digest(), shown));
  auto final_path = final_path_of(file->get()).and_then(local_final_path);
  if (!final_path) return fail("resolving {}: {}", shown, final_path.error());
  return VerifiedPackage{*std::move(file), *std::move(final_path)};
}

// Windows Installer from the system folder, elevated, and its verdict.
Result<> run_msiexec(bool install, const std::string& arguments) {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return fail("Windows did not start the installer: {}", last_os_error());
  const std::wstring program = std::wstring(system, length) + L"\\msiexec.exe";
  const std::wstring parameters = widen(arguments);
  SHELLEXECUTEINFOW execute{.cbSize = sizeof(SHELLEXECUTEINFOW),
                            .fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC,
                            .lpVerb = L"runas",
                            .lpFile = program.c_str(),
                            .lpParameters = parameters.c_str(),
                            .nShow = SW_SHOWNORMAL};
  if (!ShellExecuteExW(&execute)) return fail("Windows did not start the installer: {}", last_os_error());
  if (!execute.hProcess) return fail("Windows started the installer without a way to wait for it");
  const win::Handle process(execute.hProcess);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(process.get(), &exit_code))
    return fail("reading the installer's outcome: {}", last_os_error());
  return installer_outcome(install, exit_code);
}

Result<std::string> change_usb_support(bool install) {
  const auto path = TRY(installer_path());
  const VerifiedPackage package = TRY(check_usb_installer(path));
  TRY(run_msiexec(install, installer_arguments(install, package.final_path)));  // the package stays open meanwhile
  return install ? std::format("USB support: UsbDk installed from {}", path_text(path))
                 : std::string("USB support: UsbDk removed");
}

}  // namespace

Result<std::string> install_usb_support() { return change_usb_support(true); }
Result<std::string> remove_usb_support() { return change_usb_support(false); }

}  // namespace tavrel::cli
