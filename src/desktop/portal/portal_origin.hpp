#pragma once

#include <string>
#include <string_view>

#include "common/base/error.hpp"

namespace tavrel::portal {

// The host name that texts asking for an address give as an example.
inline constexpr std::string_view kExamplePortal = "portal.example.com";

// The canonical form of a portal address that a person typed, "https://host[:port]", or a sentence that says
// what is wrong with it. Every kept sign-in and every login names its portal this way.
Result<std::string> portal_origin(std::string_view typed);

// The origin of a parsed https address with a host: "https://" and the host, with a port other than 443.
std::string https_origin(std::string_view host, std::optional<uint16_t> port);

}  // namespace tavrel::portal
