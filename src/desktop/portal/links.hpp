#pragma once

#include <string>
#include <string_view>

#include "common/base/error.hpp"

// Links that the desktop program hands to the Windows shell: the sign-in page, a DCV session, the update download.
// Each is checked before it goes, because the shell opens whatever a text names.
namespace tavrel::portal {

enum class LinkKind {
  Https,  // a web page, "that page" in messages
  Dcv,    // the other engine's client, "the DCV link"
};

struct OpenableLink {
  std::string link;  // unchanged from what was checked
  LinkKind kind = LinkKind::Https;

  bool operator==(const OpenableLink&) const = default;
};

// The link, or the sentence that says why Tavrel will not open it.
Result<OpenableLink> check_link(std::string_view text, LinkKind kind);

// Hands a checked link to the shell's "open" verb. Blocking, briefly; any thread. Windows only.
Result<> open_in_browser(const OpenableLink& link);

}  // namespace tavrel::portal
