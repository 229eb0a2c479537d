#pragma once

#include <string>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"

namespace tavrel::trust {

// A deployment root read from PEM text, checked as far as a person can judge it before trusting it.
struct FetchedRoot {
  std::string subject;
  std::string sha256;       // of the DER, lower-case hexadecimal
  std::string valid_until;  // 2027-12-08T05:17:10Z
  Bytes der;
};

struct FetchedRoots {
  std::string source;  // the address fetched, or the file's path as given
  std::vector<FetchedRoot> roots;
};

// Every CERTIFICATE block, each an authority within its validity at `now_unix_seconds`; the first that is not
// ends the reading with a sentence for the person.
Result<std::vector<FetchedRoot>> read_pem_roots(ByteView text, int64_t now_unix_seconds);

// RFC 3339 in UTC, or the signed count of seconds when the year cannot be written.
std::string validity_text(int64_t unix_seconds);

}  // namespace tavrel::trust
