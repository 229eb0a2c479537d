#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/base/file.hpp"

// Whether anybody but administrators (and, when admitted, this account) could have written a file. A machine-wide
// file that an ordinary user could change would let that user configure every account of the computer.
namespace tavrel::env {

namespace sid {
inline constexpr std::string_view kAdministrators = "S-1-5-32-544";
inline constexpr std::string_view kSystem = "S-1-5-18";
inline constexpr std::string_view kTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
inline constexpr std::string_view kOwnerRights = "S-1-3-4";
}  // namespace sid

// GENERIC_WRITE, GENERIC_ALL, MAXIMUM_ALLOWED, WRITE_OWNER, WRITE_DAC, DELETE, FILE_WRITE_ATTRIBUTES,
// FILE_DELETE_CHILD, FILE_WRITE_EA, FILE_APPEND_DATA and FILE_WRITE_DATA: any one lets its holder change the file.
inline constexpr uint32_t kWriteRights = 0x520D0156;

// ACE types and flags, as the access list has them.
inline constexpr uint8_t kAccessAllowed = 0;
inline constexpr uint8_t kAccessDenied = 1;
inline constexpr uint8_t kInheritOnly = 0x08;

struct AccessEntry {
  std::string account;  // SID text; empty for types other than allowed and denied, whose SID is not read
  uint32_t mask = 0;
  uint8_t kind = kAccessAllowed;
  uint8_t flags = 0;
};

struct FileSecurity {
  std::string owner;                                // SID text
  std::optional<std::string> account;               // this account's SID, when it is admitted and could be read
  std::optional<std::vector<AccessEntry>> entries;  // none: the file has no access list at all
};

// The owner and access list of an open file, or why they could not be read. Reads this account's SID only when
// `admit_account` is set. What cannot be read is described as something that lets anybody write.
std::expected<FileSecurity, std::string> describe_file_security(const File& file, bool admit_account);

// Nothing when the file passes, else the reason it does not: "Users may change it (rights 0x116)", say.
std::optional<std::string> check_file_writers(const FileSecurity& security);

struct TrustedRead {
  struct Read {
    std::string text;
  };
  struct Untrusted {
    std::string why;
  };
  struct Failed {
    Error error;  // opening or reading, or text that is not UTF-8; an OsError when the system said no
  };

  std::variant<Read, Untrusted, Failed> outcome;
};

// The file's text, read through the handle whose security was checked, if only administrators, SYSTEM,
// TrustedInstaller and (when admitted) this account could have written it.
TrustedRead read_trusted_file(const Path& path, bool admit_account);
inline TrustedRead read_admin_or_own_file(const Path& path) { return read_trusted_file(path, true); }

}  // namespace tavrel::env
