#include "desktop/portal/links.hpp"

#include <algorithm>

#include "desktop/portal/address.hpp"

namespace tavrel::portal {
namespace {

struct KindRow {
  LinkKind kind;
  std::string_view scheme;
  std::string_view name;
};

constexpr KindRow kKinds[] = {
    {LinkKind::Https, "https", "that page"},
    {LinkKind::Dcv, "dcv", "the DCV link"},
};

const KindRow& row_of(LinkKind kind) { return *std::ranges::find(kKinds, kind, &KindRow::kind); }

// Letters, digits and the characters that a URL may hold as they are; a space or a quote could end the link early
// where the shell reads it.
bool is_link_character(char c) {
  constexpr std::string_view kMarks = "-._~:/?#[]@!$&'()*+,;=%";
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || kMarks.contains(c);
}

}  // namespace

Result<OpenableLink> check_link(std::string_view text, LinkKind kind) {
  const KindRow& row = row_of(kind);
  const auto refuse = [&](std::string_view reason) { return fail("Tavrel will not open {}: {}.", row.name, reason); };
  if (!std::ranges::all_of(text, is_link_character)) return refuse("the address has characters a link does not");
  if (!text.starts_with(row.scheme) || !text.substr(row.scheme.size()).starts_with("://")) {
    return refuse(std::format("it does not begin {}://", row.scheme));
  }
  const auto address = parse_address(text);
  if (!address || address->host.empty()) return refuse("it names no computer");
  return OpenableLink{std::string(text), kind};
}

}  // namespace tavrel::portal
