// This build's Credential Manager is the process's memory. Like the real store it keeps names in the case they were
// first written, finds them without regard to case, and refuses a name longer than a generic credential's limit.
#include <algorithm>

#include "common/base/shared.hpp"
#include "common/base/text.hpp"
#include "desktop/account/credentials.hpp"

namespace tavrel::account::credentials {
namespace {

constexpr size_t kMostTargetCharacters = 32767;

Shared<std::vector<Credential>>& store() {
  static Shared<std::vector<Credential>> credentials;
  return credentials;
}

bool begins_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace

Result<std::vector<Credential>> list(std::string_view prefix) {
  std::vector<Credential> listed;
  for (const Credential& credential : *store().lock()) {
    if (begins_ignoring_case(credential.target, prefix)) listed.push_back(credential);
  }
  if (listed.empty()) return fail("Element not found. (0x80070490)");
  return listed;
}

Result<> write(std::string_view target, std::string_view, ByteView blob) {
  if (target.empty() || count_characters(target) > kMostTargetCharacters) {
    return fail("The parameter is incorrect. (0x80070057)");
  }
  auto credentials = store().lock();
  const auto same = std::ranges::find_if(
      *credentials, [&](const Credential& held) { return equals_ignoring_case(held.target, target); });
  if (same != credentials->end()) {
    same->blob = to_bytes(blob);
  } else {
    credentials->push_back({std::string(target), to_bytes(blob)});
  }
  return {};
}

Result<> remove(std::string_view target) {
  auto credentials = store().lock();
  const auto erased =
      std::erase_if(*credentials, [&](const Credential& held) { return equals_ignoring_case(held.target, target); });
  if (erased == 0) return fail("Element not found. (0x80070490)");
  return {};
}

}  // namespace tavrel::account::credentials
