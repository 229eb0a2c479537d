#include "desktop/trust/trust_command.hpp"

#include <algorithm>
#include <format>

#include "common/base/file.hpp"
#include "common/base/text.hpp"
#include "common/base/time.hpp"
#include "desktop/trust/root_fetch.hpp"
#include "desktop/trust/trust_list_writer.hpp"

namespace tavrel::trust {
namespace {

namespace list = settings::trust;

constexpr std::string_view kTrustUsage = "usage: tavrel --trust <portal address>   or   tavrel --trust-file <root.pem>";

int report_and_add(const FetchedRoots& fetched, const Console& console) {
  console.out(std::format("From {}:", fetched.source));
  for (const FetchedRoot& root : fetched.roots) {
    console.out(std::format("  {}", list::clean_text(root.subject)));
    console.out(std::format("  SHA-256 {}", list::colon_fingerprint(root.sha256)));
    console.out(std::format("  valid until {}", root.valid_until));
  }
  const auto present = add_roots(fetched);
  if (!present) {
    console.err(present.error().message());
    return 1;
  }
  console.out(std::ranges::all_of(*present, std::identity{})
                  ? "Tavrel already trusted it."
                  : "Tavrel now trusts it. New sessions will verify that deployment's relays against it.");
  return 0;
}

int trust_file(const std::string& path, const Console& console) {
  const auto bytes = read_file(to_path(path), kMostRootBytes * 16);
  if (!bytes) {
    console.err(std::format("Could not read {}: {}", path, bytes.error().chain()));
    return 1;
  }
  auto roots = read_pem_roots(*bytes, now_unix_seconds());
  if (!roots) {
    console.err(roots.error().message());
    return 1;
  }
  return report_and_add(FetchedRoots{path, *std::move(roots)}, console);
}

int list_trusted(const Console& console) {
  const auto path = list::trust_list_path();
  if (path) console.out(std::format("Tavrel's trust list: {}", path_text(*path)));
  const auto entries = path ? list::read_trust_list(*path) : std::vector<list::TrustEntry>{};
  if (entries.empty()) console.out("Nothing is trusted yet. Add a deployment with: tavrel --trust <portal address>");
  for (const list::TrustEntry& entry : entries) {
    console.out("");
    console.out(portal_host(entry.source));
    console.out(std::format("  {}", entry.subject));
    console.out(std::format("  SHA-256 {}", list::colon_fingerprint(entry.sha256)));
    if (!entry.added.empty()) console.out(std::format("  added {}", entry.added));
  }
  return 0;
}

int remove_root(std::string_view fingerprint, const Console& console) {
  const auto removed = untrust(fingerprint);
  if (!removed) {
    console.err(removed.error().chain());
    return 1;
  }
  if (!*removed) {
    console.err("Nothing in Tavrel's trust list has that fingerprint.");
    return 1;
  }
  console.out(std::format("Tavrel no longer trusts {} ({}).", portal_host((*removed)->source), (*removed)->subject));
  return 0;
}

}  // namespace

std::string short_fingerprint(std::string_view sha256) {
  return list::colon_fingerprint(sha256.substr(0, std::min<size_t>(sha256.size(), 16)));
}

Result<std::vector<bool>> add_roots(const FetchedRoots& fetched, const std::optional<Path>& path,
                                    std::string_view added) {
  if (!path) return fail("This account has no settings folder to keep a trust list in.");
  std::vector<bool> present;
  for (const FetchedRoot& root : fetched.roots) {
    const auto entry = list::TrustEntry::create(root.der, fetched.source, added, root.subject);
    auto was_there = write_locked(*path, entry);
    if (!was_there) return fail("Could not save the trust list at {}: {}", path_text(*path), was_there.error().chain());
    present.push_back(*was_there);
  }
  return present;
}

Result<std::vector<bool>> add_roots(const FetchedRoots& fetched) {
  return add_roots(fetched, list::trust_list_path(), utc_text(now_unix_seconds()));
}

std::optional<int> run_trust_command(std::span<const std::string> arguments, const portal::HttpsClient& https,
                                     const Console& console) {
  if (arguments.empty()) return std::nullopt;
  const std::string& command = arguments[0];
  const std::string* value = arguments.size() > 1 ? &arguments[1] : nullptr;
  if (command == "--trust" || command == "--trust-file") {
    if (!value) {
      console.err(kTrustUsage);
      return 2;
    }
    if (command == "--trust-file") return trust_file(*value, console);
    auto fetched = fetch_root(*value, https);
    if (!fetched) {
      console.err(fetched.error().message());
      return 1;
    }
    return report_and_add(*fetched, console);
  }
  if (command == "--trusted") return list_trusted(console);
  if (command == "--untrust") {
    if (!value) {
      console.err(std::format("usage: tavrel --untrust <fingerprint, or at least its first {} hex characters>",
                              kLeastFingerprintDigits));
      return 2;
    }
    return remove_root(*value, console);
  }
  return std::nullopt;
}

}  // namespace tavrel::trust
