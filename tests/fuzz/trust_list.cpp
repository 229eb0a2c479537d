// The person's trust list, as any program or person may have left the file, and the roots a portal serves.
#include "common/settings/trust_list.hpp"

#include <algorithm>

#include "desktop/trust/pem_roots.hpp"
#include "desktop/trust/trust_list_writer.hpp"
#include "fuzz/fuzz_target.hpp"

namespace tavrel::settings::trust {
namespace {

bool is_fingerprint(std::string_view text) {
  return text.size() == 64 &&
         std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void check_entry(const TrustEntry& entry) {
  FUZZ_CHECK(is_fingerprint(entry.sha256));
  FUZZ_CHECK(!entry.source.empty());
  FUZZ_CHECK(std::ranges::is_sorted(entry.portals));
  FUZZ_CHECK(std::ranges::adjacent_find(entry.portals) == entry.portals.end());
  for (const std::string& portal : entry.portals) FUZZ_CHECK(normalise_portal(portal) == portal);
}

}  // namespace
}  // namespace tavrel::settings::trust

TAVREL_FUZZ_TARGET(trust_list) {
  using namespace tavrel::settings::trust;
  const std::string_view text = tavrel::text_of(input);
  const std::vector<TrustEntry> entries = parse_trust_list(text);
  for (const TrustEntry& entry : entries) check_entry(entry);
  // The desktop program writes back what it read: nothing may change on the way.
  FUZZ_CHECK(parse_trust_list(tavrel::trust::render(entries)) == entries);

  if (auto portal = normalise_portal(text)) FUZZ_CHECK(normalise_portal(*portal) == portal);
  (void)tavrel::trust::read_pem_roots(input, 1'800'000'000);
}
