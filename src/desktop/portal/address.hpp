#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.hpp"

// Web addresses as browsers read them: the portal's, the sign-in page's, a DCV link's. Only what the desktop
// program needs of the rules is here: special schemes get a lower-case host, a dropped default port and a path
// with its dot segments resolved; other schemes keep their authority as it is written.
namespace tavrel::portal {

struct WebAddress {
  std::string scheme;  // lower-case
  std::string username;
  std::optional<std::string> password;
  std::string host;              // "[...]" for IPv6; empty when there is none
  std::optional<uint16_t> port;  // none when it is the scheme's default
  std::string path;              // percent-encoded; "/" at least for a special scheme
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  // The path and, after "?", the query: what goes on the request line.
  std::string target() const { return query ? path + "?" + *query : path; }
};

// The parser's reason, such as "invalid port number", when the text is no address.
Result<WebAddress> parse_address(std::string_view text);

// The port that a special scheme implies: 443 for https, 80 for http.
std::optional<uint16_t> default_port(std::string_view scheme);

}  // namespace tavrel::portal
