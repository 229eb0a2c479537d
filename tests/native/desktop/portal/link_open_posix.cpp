// The native build has no shell to hand a link to: every opening fails as a shell that cannot would.
#include "desktop/portal/links.hpp"

namespace tavrel::portal {

Result<> open_in_browser(const OpenableLink& link) {
  if (link.kind == LinkKind::Dcv) return fail("Windows could not open the DCV link. Is the DCV client installed?");
  return fail("Windows could not open the browser.");
}

}  // namespace tavrel::portal
