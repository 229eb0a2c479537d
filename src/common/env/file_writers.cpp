#include "common/env/file_writers.hpp"

#include <algorithm>
#include <format>

namespace tavrel::env {
namespace {

constexpr uint8_t kAllowedObject = 5;
constexpr uint8_t kAllowedCallback = 9;
constexpr uint8_t kAllowedCallbackObject = 11;

bool is_administrator(std::string_view account) {
  return account == sid::kTrustedInstaller || account == sid::kAdministrators || account == sid::kSystem;
}

bool is_admitted(std::string_view account, const FileSecurity& security) {
  return security.account && account == *security.account;
}

// Why this entry lets somebody else change the file, if it does.
std::optional<std::string> entry_fault(const AccessEntry& entry, const FileSecurity& security) {
  if (entry.flags & kInheritOnly) return std::nullopt;  // it applies to what the folder holds, not to the file
  const bool allows = entry.kind == kAccessAllowed || entry.kind == kAllowedObject || entry.kind == kAllowedCallback ||
                      entry.kind == kAllowedCallbackObject;
  if (!allows) return std::nullopt;  // denying, auditing and alarm entries give nobody a right
  if (is_administrator(entry.account) || entry.account == sid::kOwnerRights || is_admitted(entry.account, security)) {
    return std::nullopt;
  }
  if (entry.kind != kAccessAllowed) {
    return std::format("an access entry of a kind this does not read grants {} something", entry.account);
  }
  if (entry.mask & kWriteRights) return std::format("{} may change it (rights {:#x})", entry.account, entry.mask);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> check_file_writers(const FileSecurity& security) {
  if (!is_administrator(security.owner) && !is_admitted(security.owner, security)) {
    return std::format("it is owned by {}, not SYSTEM, Administrators or this account", security.owner);
  }
  if (!security.entries) return "it has no access list, so everybody may write it";
  for (const AccessEntry& entry : *security.entries) {
    if (auto fault = entry_fault(entry, security)) return fault;
  }
  return std::nullopt;
}

TrustedRead read_trusted_file(const Path& path, bool admit_account) {
  auto file = File::open(path, File::Mode::Read);
  if (!file) return {TrustedRead::Failed{std::move(file).error()}};

  const auto security = describe_file_security(*file, admit_account);
  if (!security) return {TrustedRead::Untrusted{security.error()}};
  if (auto why = check_file_writers(*security)) return {TrustedRead::Untrusted{*std::move(why)}};

  // The handle that was checked is the one read, so the file cannot be swapped in between.
  auto text = file->read_to_end().and_then([](const Bytes& bytes) { return utf8_content(bytes); });
  if (!text) return {TrustedRead::Failed{std::move(text).error()}};
  return {TrustedRead::Read{*std::move(text)}};
}

}  // namespace tavrel::env
