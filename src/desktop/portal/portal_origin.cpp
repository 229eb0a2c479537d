#include "desktop/portal/portal_origin.hpp"

#include <format>

#include "common/base/text.hpp"
#include "desktop/portal/address.hpp"

namespace tavrel::portal {

std::string https_origin(std::string_view host, std::optional<uint16_t> port) {
  return port ? std::format("https://{}:{}", host, *port) : std::format("https://{}", host);
}

Result<std::string> portal_origin(std::string_view typed) {
  const std::string_view text = trim(typed);
  if (text.empty()) return fail("Type the portal's address, like {}.", kExamplePortal);
  const std::string full = text.contains("://") ? std::string(text) : "https://" + std::string(text);
  auto address = parse_address(full);
  if (!address) return fail("That is not an address: {}.", address.error().message());
  if (address->scheme != "https") return fail("Tavrel signs in over HTTPS only. Use an https:// address.");
  if (!address->username.empty() || address->password) {
    return fail("Leave any user name or password out of the address.");
  }
  if (address->host.empty()) return fail("That address names no computer.");
  return https_origin(address->host, address->port);
}

}  // namespace tavrel::portal
