#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "common/base/scope.hpp"
#include "common/base/wide_win.hpp"
#include "common/env/file_writers.hpp"
#include "common/win/handle.hpp"

namespace tavrel::env {
namespace {

using LocalMemory = Owned<void, LocalFree>;

std::optional<std::string> sid_text(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return std::nullopt;
  const LocalMemory owned(text);
  return narrow(text);
}

std::optional<std::string> this_account() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return std::nullopt;
  const win::Handle owned(token);
  alignas(TOKEN_USER) uint8_t buffer[256];
  DWORD size = 0;
  if (!GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) return std::nullopt;
  return sid_text(reinterpret_cast<const TOKEN_USER*>(buffer)->User.Sid);
}

// Counts as an entry that lets somebody write, so that what cannot be read never passes.
AccessEntry unreadable_entry() { return {.account = "an unreadable entry", .mask = kWriteRights}; }

AccessEntry entry_at(PACL list, DWORD index) {
  void* found = nullptr;
  if (!GetAce(list, index, &found)) return unreadable_entry();
  // Every kind of entry has its mask right after the header; only the two plain kinds have the SID after that.
  const auto* entry = static_cast<const ACCESS_ALLOWED_ACE*>(found);
  const uint8_t kind = entry->Header.AceType;
  std::string account;
  if (kind == ACCESS_ALLOWED_ACE_TYPE || kind == ACCESS_DENIED_ACE_TYPE) {
    account = sid_text(const_cast<DWORD*>(&entry->SidStart)).value_or("an unreadable SID");
  }
  return {.account = std::move(account), .mask = entry->Mask, .kind = kind, .flags = entry->Header.AceFlags};
}

std::vector<AccessEntry> entries_of(PACL list) {
  ACL_SIZE_INFORMATION size{};
  if (!GetAclInformation(list, &size, sizeof size, AclSizeInformation)) return {unreadable_entry()};
  std::vector<AccessEntry> entries;
  for (DWORD index = 0; index < size.AceCount; ++index) entries.push_back(entry_at(list, index));
  return entries;
}

}  // namespace

std::expected<FileSecurity, std::string> describe_file_security(const File& file, bool admit_account) {
  FileSecurity security;
  if (admit_account) security.account = this_account();

  PSID owner = nullptr;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetSecurityInfo(reinterpret_cast<HANDLE>(file.native_handle()), SE_FILE_OBJECT,
                                      OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr, &list,
                                      nullptr, &descriptor);
  if (error != ERROR_SUCCESS)
    return std::unexpected(std::format("its permissions could not be read (error {})", error));
  const LocalMemory owned(descriptor);

  security.owner = sid_text(owner).value_or("an owner that could not be named");
  if (list) security.entries = entries_of(list);
  return security;
}

}  // namespace tavrel::env
