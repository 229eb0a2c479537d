#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

// Installing and removing UsbDk, the USB redirection driver that lending devices needs. Its Windows Installer
// package lies in "usb-support" beside the program; it is run only when it is the very package this build names.
namespace tavrel::cli {

// The two switches: the message for standard output, or the failure text.
Result<std::string> install_usb_support();
Result<std::string> remove_usb_support();

// The steps that need no Windows.

std::filesystem::path usb_installer_path(const std::filesystem::path& program);

// The SHA-256 of the package this build ships, fixed by the build; empty when it names none.
std::string_view expected_installer_digest();
Result<> check_installer_digest(ByteView content, std::string_view expected, std::string_view path);

// The local-drive path of the package as Windows resolved it, without a "\\?\" prefix.
Result<std::string> local_final_path(std::string_view final_path);

std::string installer_arguments(bool install, std::string_view package);

// Windows Installer's exit code: success, success that wants a restart (3010, 1641), and on removal a product that
// is not installed (1605); anything else is its failure.
Result<> installer_outcome(bool install, uint32_t exit_code);

}  // namespace tavrel::cli
