#include "desktop/trust/trust_list_writer.hpp"

#include <algorithm>
#include <format>

#include "common/settings/settings_file.hpp"
#include "common/settings/settings_lock.hpp"

namespace tavrel::trust {
namespace {

namespace list = settings::trust;

constexpr std::string_view kHeader =
    "# Tavrel's trusted deployment roots, one certificate per entry.\n"
    "# Tavrel manages this file: add and remove entries in Tavrel (Settings, Deployments)\n"
    "# or with `tavrel --trust <portal>` and `tavrel --untrust <fingerprint>`.\n"
    "# Only the certificates count. These comments, including each SHA-256 line,\n"
    "# are notes for people and are never used to decide anything.\n";

void sort_unique(std::vector<std::string>& texts) {
  std::ranges::sort(texts);
  const auto repeats = std::ranges::unique(texts);
  texts.erase(repeats.begin(), repeats.end());
}

Result<> write_list(const Path& path, const std::vector<TrustEntry>& entries) {
  return settings::replace_file(path, render(entries));
}

}  // namespace

std::string render(const std::vector<TrustEntry>& entries) {
  std::string text(kHeader);
  const auto comment = [&text](std::string_view key, std::string_view value) {
    text += std::format("# {}: {}\n", key, list::clean_text(value));
  };
  for (const TrustEntry& entry : entries) {
    text += '\n';
    comment("Source", entry.source);
    if (!list::clean_text(entry.added).empty()) comment("Added", entry.added);
    if (!list::clean_text(entry.subject).empty()) comment("Subject", entry.subject);
    for (const std::string& portal : entry.portals) comment("Portal", portal);
    comment("SHA-256", list::colon_fingerprint(entry.sha256));
    text += entry.pem;
  }
  return text;
}

Result<bool> write_locked(const Path& path, const TrustEntry& entry) {
  TRY(create_folders(path.parent_path()));
  const settings::SettingsLock lock = TRY(settings::SettingsLock::acquire(path));
  std::vector<TrustEntry> entries = TRY(list::read_trust_list_or_fail(path), "reading the trust list");
  const auto same = std::ranges::find(entries, entry.sha256, &TrustEntry::sha256);
  if (same == entries.end()) {
    entries.push_back(entry);
    TRY(write_list(path, entries));
    return false;
  }
  const size_t before = same->portals.size();
  same->portals.insert(same->portals.end(), entry.portals.begin(), entry.portals.end());
  sort_unique(same->portals);
  if (same->portals.size() != before) TRY(write_list(path, entries));
  return true;
}

Result<std::optional<TrustEntry>> remove_by_prefix(const Path& path, std::string_view fingerprint) {
  std::string digits;
  for (const char c : fingerprint) {
    if (std::isxdigit(static_cast<unsigned char>(c)))
      digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (digits.size() < kLeastFingerprintDigits) {
    return fail("give at least {} hex characters of the fingerprint", kLeastFingerprintDigits);
  }
  const settings::SettingsLock lock = TRY(settings::SettingsLock::acquire(path));
  std::vector<TrustEntry> entries = TRY(list::read_trust_list_or_fail(path), "reading the trust list");
  std::vector<std::string> matching;
  for (const TrustEntry& entry : entries) {
    if (entry.sha256.starts_with(digits)) matching.push_back(entry.sha256);
  }
  sort_unique(matching);
  if (matching.empty()) return std::optional<TrustEntry>{};
  if (matching.size() > 1) {
    return fail("{} trusted roots start with {}; give more of the fingerprint", matching.size(), digits);
  }
  TrustEntry removed = *std::ranges::find(entries, matching[0], &TrustEntry::sha256);
  std::erase_if(entries, [&](const TrustEntry& entry) { return entry.sha256 == matching[0]; });
  TRY(write_list(path, entries));
  return std::optional(std::move(removed));
}

Result<std::optional<TrustEntry>> untrust(std::string_view fingerprint) {
  const auto path = list::trust_list_path();
  if (!path) return fail("no per-user configuration directory");
  return remove_by_prefix(*path, fingerprint);
}

PortalVerdict match_portals(std::vector<std::string> signer_portals, const std::optional<std::string>& issuer,
                            std::vector<std::string> signed_in_portals) {
  sort_unique(signer_portals);
  sort_unique(signed_in_portals);
  std::vector<std::string> in_question = signer_portals;
  if (issuer) {
    const auto origin = list::normalise_portal(*issuer);
    if (!origin) return Mismatch{list::clean_text(*issuer), signer_portals};
    if (signer_portals.empty()) return NotSignedIn{};
    if (!std::ranges::binary_search(signer_portals, *origin)) return Mismatch{*origin, signer_portals};
    in_question = {*origin};
  } else if (signer_portals.empty()) {
    return NotSignedIn{};
  }
  for (const std::string& portal : in_question) {
    if (std::ranges::binary_search(signed_in_portals, portal)) return SignedIn{};
  }
  return NotSignedIn{in_question};
}

}  // namespace tavrel::trust
