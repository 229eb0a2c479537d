// Web addresses: the portal a person types, links the shell is asked to open, and the parser under both. An
// address written out again from its parts must read as the same parts.
#include "desktop/portal/address.hpp"
#include "desktop/portal/links.hpp"
#include "desktop/portal/portal_origin.hpp"
#include "fuzz/fuzz_target.hpp"

namespace tavrel::portal {
namespace {

std::string written(const WebAddress& address) {
  std::string text = address.scheme + "://";
  if (!address.username.empty() || address.password) {
    text += address.username;
    if (address.password) text += ":" + *address.password;
    text += "@";
  }
  text += address.host;
  if (address.port) text += std::format(":{}", *address.port);
  text += address.target();
  if (address.fragment) text += "#" + *address.fragment;
  return text;
}

bool same(const WebAddress& a, const WebAddress& b) {
  return a.scheme == b.scheme && a.username == b.username && a.password == b.password && a.host == b.host &&
         a.port == b.port && a.path == b.path && a.query == b.query && a.fragment == b.fragment;
}

}  // namespace
}  // namespace tavrel::portal

TAVREL_FUZZ_TARGET(url) {
  using namespace tavrel::portal;
  const std::string_view text = tavrel::text_of(input);
  if (auto address = parse_address(text); address && (address->scheme == "https" || address->scheme == "http")) {
    FUZZ_CHECK(address->path.starts_with('/'));
    FUZZ_CHECK(address->port != default_port(address->scheme));
    auto again = parse_address(written(*address));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(same(*address, *again));
  }
  if (auto origin = portal_origin(text)) {
    FUZZ_CHECK(origin->starts_with("https://"));
    auto again = portal_origin(*origin);
    FUZZ_CHECK(again && *again == *origin);
  }
  for (LinkKind kind : {LinkKind::Https, LinkKind::Dcv}) {
    if (auto link = check_link(text, kind)) FUZZ_CHECK(link->link == text && link->kind == kind);
  }
}
