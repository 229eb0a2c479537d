#pragma once

#include <string>
#include <string_view>

#include "common/base/error.hpp"
#include "desktop/portal/https.hpp"
#include "desktop/trust/pem_roots.hpp"

// A deployment publishes its root at "/ca.pem" on its portal. The fetch itself is what makes the root worth
// trusting, so it goes over HTTPS checked by the system, follows no redirect and takes nothing large.
namespace tavrel::trust {

inline constexpr size_t kMostRootBytes = 65'536;
inline constexpr Duration kFetchLimit = 10s;

// "https://host[:port]/ca.pem" for a typed address, or a sentence that says what is wrong with it.
Result<std::string> root_address(std::string_view typed);

// Blocking, for up to the fetch limit.
Result<FetchedRoots> fetch_root(std::string_view typed, const portal::HttpsClient& https);

// The host of an https address alone, or the text as it is.
std::string portal_host(std::string_view text);

}  // namespace tavrel::trust
