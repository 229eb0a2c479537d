#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/file.hpp"

// The person's trusted deployment roots, trusted-roots.pem beside the settings file. Only the desktop program
// writes it, whole and under its lock; readers take no lock. The certificates are not parsed here: checking them is
// the TLS layer's job. Stateless; any thread.
namespace tavrel::settings::trust {

struct TrustEntry {
  std::string source;  // where the root came from, or "unknown"
  std::string added;   // as the writer wrote it; may be empty
  std::string subject;
  std::vector<std::string> portals;  // origins, lower-case, sorted, without repeats
  std::string sha256;                // of the DER, 64 lower-case hexadecimal digits
  std::string pem;                   // rebuilt from the DER in lines of 64

  // A source that ends in "/ca.pem" names the portal that the root serves.
  static TrustEntry create(ByteView der, std::string_view source, std::string_view added, std::string_view subject);

  bool operator==(const TrustEntry&) const = default;
};

// Absent without APPDATA.
std::optional<Path> trust_list_path();

// The entries of the person's list: empty without one. A damaged list only trusts less.
std::vector<TrustEntry> load_trust_list();

// Empty, with a warning, when the file is there but cannot be read.
std::vector<TrustEntry> read_trust_list(const Path& path);

// For a writer, which must not drop every root because the file could not be read: empty only when there is no
// file.
Result<std::vector<TrustEntry>> read_trust_list_or_fail(const Path& path);

std::vector<TrustEntry> parse_trust_list(std::string_view text);

// "https://" and a lower-case host with a port other than 443, or nothing for what is no bare origin.
std::optional<std::string> normalise_portal(std::string_view text);

// One trimmed line: control characters become blanks.
std::string clean_text(std::string_view text);

std::string fingerprint(ByteView der);
std::string colon_fingerprint(std::string_view sha256);  // "ab:cd:..."

// Every entry's certificate, in order: what the TLS layer is given.
std::string trust_list_pem(const std::vector<TrustEntry>& entries);

}  // namespace tavrel::settings::trust
