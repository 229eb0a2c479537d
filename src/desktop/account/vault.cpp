#include "desktop/account/vault.hpp"

#include <algorithm>
#include <format>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "desktop/account/credentials.hpp"

namespace tavrel::account::vault {
namespace {

constexpr log::Target kLog{"tavrel::vault"};
constexpr std::string_view kUserName = "Tavrel";

bool stays_as_is(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '+' ||
         byte == '-' || byte == '.' || byte == '@' || byte == '_';
}

bool is_kept_name(std::string_view target) {
  return target == kPrefix || (strip_prefix(target, kPrefix) && target.starts_with(':'));
}

struct Readable {
  std::string target;
  Bytes blob;
  portal::KeptSignIn kept;
};

bool same_login(const portal::KeptSignIn& a, const portal::KeptSignIn& b) {
  return a.portal == b.portal && a.tenant == b.tenant && a.subject == b.subject;
}

std::string own_name(const portal::KeptSignIn& kept) { return target_name(kept.portal, kept.tenant, kept.subject); }

// The entries whose blobs read; the others are removed from the store.
std::vector<Readable> read_entries() {
  std::vector<Readable> readable;
  for (KeptEntry& entry : list_kept()) {
    auto kept = portal::read_kept(entry.blob);
    if (!kept) {
      const std::string why = kept.error().chain();
      kLog.info("sign-in: a kept sign-in could not be used; removing it", {{"target", entry.target}, {"why", why}});
      delete_credential(entry.target);
      continue;
    }
    readable.push_back({std::move(entry.target), std::move(entry.blob), *std::move(kept)});
  }
  return readable;
}

void move_entry(const Readable& entry, bool login_was_held) {
  const std::string to = own_name(entry.kept);
  if (!login_was_held && !write_credential(to, entry.blob)) return;  // tried again at the next start
  // The store ignores case: a name that differs only in case is the credential just written.
  if (!equals_ignoring_case(entry.target, to)) delete_credential(entry.target);
  kLog.info("sign-in: a kept sign-in moved under its login's name", {{"from", entry.target}, {"to", to}});
}

}  // namespace

std::string encode_component(std::string_view text) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (stays_as_is(byte)) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0xF];
    }
  }
  return encoded;
}

std::string target_name(std::string_view portal, std::string_view tenant, std::string_view subject) {
  while (strip_prefix(portal, "https://")) {
  }
  return std::format("{}:{}/{}/{}", kPrefix, portal, tenant, encode_component(subject));
}

std::vector<KeptEntry> list_kept() {
  auto listed = credentials::list(kPrefix);
  if (!listed) return {};
  std::vector<KeptEntry> entries;
  for (auto& credential : *listed) {
    if (is_kept_name(credential.target)) entries.push_back({std::move(credential.target), std::move(credential.blob)});
  }
  std::ranges::stable_partition(entries, [](const KeptEntry& entry) { return entry.target == kPrefix; });
  return entries;
}

Result<> store_kept(const portal::KeptSignIn& kept) {
  const std::string bytes = portal::write_kept(kept);
  if (bytes.size() > kMostKeptBytes) {
    return fail("the kept sign-in is {} bytes, over the {} the store holds", bytes.size(), kMostKeptBytes);
  }
  return write_credential(own_name(kept), bytes_of(bytes));
}

Result<> write_credential(std::string_view target, ByteView bytes) {
  auto written = credentials::write(target, kUserName, bytes);
  if (!written) return fail("Credential Manager would not keep it: {}", written.error().chain());
  return {};
}

void delete_credential(std::string_view target) { std::ignore = credentials::remove(target); }

void remove_kept(std::string_view device_key) {
  for (const KeptEntry& entry : list_kept()) {
    const auto kept = portal::read_kept(entry.blob);
    if (kept && kept->device_key == device_key) delete_credential(entry.target);
  }
}

void forget_all() {
  for (const KeptEntry& entry : list_kept()) delete_credential(entry.target);
}

std::vector<portal::KeptSignIn> load_kept_sign_ins() {
  const std::vector<Readable> readable = read_entries();
  std::vector<portal::KeptSignIn> logins;
  const auto held = [&](const portal::KeptSignIn& kept) {
    return std::ranges::any_of(logins, [&](const auto& login) { return same_login(login, kept); });
  };
  for (const Readable& entry : readable) {
    if (entry.target == own_name(entry.kept) && !held(entry.kept)) logins.push_back(entry.kept);
  }
  std::vector<std::pair<const Readable*, bool>> moves;
  for (const Readable& entry : readable) {
    if (entry.target == own_name(entry.kept)) continue;
    const bool was_held = held(entry.kept);
    if (!was_held) logins.push_back(entry.kept);
    moves.emplace_back(&entry, was_held);
  }
  for (const auto& [entry, was_held] : moves) move_entry(*entry, was_held);
  return logins;
}

}  // namespace tavrel::account::vault
