#include "viewer/cli/usb_support.hpp"

#include <format>

#include "common/base/text.hpp"
#include "common/crypto/digest.hpp"

namespace tavrel::cli {

std::filesystem::path usb_installer_path(const std::filesystem::path& program) {
  return program.parent_path() / "usb-support" / "UsbDk_1.0.22_x64.msi";
}

std::string_view expected_installer_digest() { return TAVREL_USBDK_SHA256; }

Result<> check_installer_digest(ByteView content, std::string_view expected, std::string_view path) {
  if (crypto::sha256(content) != expected) {  // a build that names no package ships none, and runs none
    return fail("{} is not the UsbDk installer Tavrel shipped; not running it", path);
  }
  return {};
}

Result<std::string> local_final_path(std::string_view final_path) {
  std::string_view path = final_path;
  strip_prefix(path, "\\\\?\\");
  const char letter = path.empty() ? '\0' : ascii_lower(path.substr(0, 1))[0];
  const bool drive = path.size() >= 3 && letter >= 'a' && letter <= 'z' && path[1] == ':' && path[2] == '\\';
  if (!drive) return fail("{} is not on a local drive; not running an installer from there", final_path);
  return std::string(path);
}

std::string installer_arguments(bool install, std::string_view package) {
  return std::format("{} \"{}\" /passive /norestart", install ? "/i" : "/x", package);
}

Result<> installer_outcome(bool install, uint32_t exit_code) {
  constexpr uint32_t kSuccess = 0, kRestartWanted = 3010, kRestartStarted = 1641, kNotInstalled = 1605;
  if (exit_code == kSuccess || exit_code == kRestartWanted || exit_code == kRestartStarted) return {};
  if (!install && exit_code == kNotInstalled) return {};
  return fail("Windows Installer did not {} UsbDk: it ended with code {}", install ? "install" : "remove", exit_code);
}

}  // namespace tavrel::cli
