#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/file.hpp"
#include "common/settings/trust_list.hpp"

// Changes to the person's trust list. Only the desktop program writes it, and every change is one whole
// read-modify-write under the list's lock, so writers in several processes never lose each other's roots. A list
// that is there but cannot be read is never written over. Blocking; any thread.
namespace tavrel::trust {

using settings::trust::TrustEntry;

inline constexpr size_t kLeastFingerprintDigits = 8;

// The file's text: the header, then each entry with its comment lines and certificate.
std::string render(const std::vector<TrustEntry>& entries);

// Adds the entry, or merges its portals into the entry with the same fingerprint. Says whether it was there.
Result<bool> write_locked(const Path& path, const TrustEntry& entry);

// The one root whose fingerprint begins with the given hexadecimal digits, removed; none when no root does.
Result<std::optional<TrustEntry>> remove_by_prefix(const Path& path, std::string_view fingerprint);
// The same in the person's own list.
Result<std::optional<TrustEntry>> untrust(std::string_view fingerprint);

// Whether a ticket's portals are among those the person is signed in to.
struct SignedIn {
  bool operator==(const SignedIn&) const = default;
};
struct NotSignedIn {
  std::vector<std::string> portals;
  bool operator==(const NotSignedIn&) const = default;
};
struct Mismatch {
  std::string issuer;
  std::vector<std::string> portals;
  bool operator==(const Mismatch&) const = default;
};
using PortalVerdict = std::variant<SignedIn, NotSignedIn, Mismatch>;

PortalVerdict match_portals(std::vector<std::string> signer_portals, const std::optional<std::string>& issuer,
                            std::vector<std::string> signed_in_portals);

}  // namespace tavrel::trust
