#include "desktop/account/credentials.hpp"

#include <windows.h>

#include <wincred.h>

#include <format>
#include <limits>

#include "common/base/scope.hpp"
#include "common/base/text.hpp"
#include "common/base/wide_win.hpp"

namespace tavrel::account::credentials {
namespace {

// The system's words for the failure and the failure as an HRESULT: "Element not found. (0x80070490)".
Error failure(DWORD code) {
  wchar_t buffer[512];
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      buffer, std::size(buffer), nullptr);
  const std::string hresult = std::format("0x8007{:04X}", code & 0xFFFF);
  const std::string words = length ? std::string(trim(narrow(std::wstring_view(buffer, length)))) : "";
  return Error(words.empty() ? hresult : std::format("{} ({})", words, hresult));
}

void free_credentials(PCREDENTIALW* credentials) { CredFree(credentials); }

}  // namespace

Result<std::vector<Credential>> list(std::string_view prefix) {
  const std::wstring filter = widen(prefix) + L"*";
  DWORD count = 0;
  PCREDENTIALW* found = nullptr;
  if (!CredEnumerateW(filter.c_str(), 0, &count, &found)) return fail(failure(GetLastError()));
  const Owned<PCREDENTIALW, free_credentials> owned(found);

  std::vector<Credential> listed;
  for (DWORD i = 0; i < count; ++i) {
    const CREDENTIALW& credential = *found[i];
    if (credential.Type != CRED_TYPE_GENERIC || credential.TargetName == nullptr) continue;
    const std::wstring_view name(credential.TargetName);
    const std::u16string units(name.begin(), name.end());
    if (!is_utf16(units)) continue;
    const auto* blob = credential.CredentialBlob;
    listed.push_back({to_utf8(units), blob ? Bytes(blob, blob + credential.CredentialBlobSize) : Bytes{}});
  }
  return listed;
}

Result<> write(std::string_view target, std::string_view user, ByteView blob) {
  std::wstring target_name = widen(target);
  std::wstring user_name = widen(user);
  Bytes buffer = to_bytes(blob);
  // The blob may hold a refresh token: no copy of ours outlives the call.
  const OnExit wipe([&] { SecureZeroMemory(buffer.data(), buffer.size()); });
  if (buffer.size() > std::numeric_limits<DWORD>::max()) return fail("too large");

  CREDENTIALW credential{};
  credential.Flags = 0;
  credential.Type = CRED_TYPE_GENERIC;
  credential.TargetName = target_name.data();
  credential.CredentialBlobSize = static_cast<DWORD>(buffer.size());
  credential.CredentialBlob = buffer.data();
  credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
  credential.UserName = user_name.data();
  if (!CredWriteW(&credential, 0)) return fail(failure(GetLastError()));
  return {};
}

Result<> remove(std::string_view target) {
  if (!CredDeleteW(widen(target).c_str(), CRED_TYPE_GENERIC, 0)) return fail(failure(GetLastError()));
  return {};
}

}  // namespace tavrel::account::credentials
