#include "viewer/cli/redaction.hpp"

#include <algorithm>
#include <ranges>

#include "common/base/text.hpp"

namespace tavrel::cli {

bool looks_like_link(std::string_view text) {
  const std::string lower = ascii_lower(trim(text));
  return lower.contains("://") || lower.starts_with("tavrel:") || lower.starts_with("vesk:");
}

std::vector<std::string> redact_args(const std::vector<std::string>& arguments) {
  const std::string_view mode = arguments.size() > 1 ? std::string_view(arguments[1]) : "";
  const bool development = mode == "connect" || mode == "capture";
  // The options we know are out of the list by now, so a word that still begins with "-" is a misspelt one, and
  // the credential behind it has moved from its place.
  const bool shifted =
      std::ranges::any_of(arguments | std::views::drop(2), [](std::string_view word) { return word.starts_with('-'); });
  // "open" takes a path after it, and a development mode its broker, tenant, credential and desktop. After any
  // other word nothing is logged: it may be a misspelt mode, with the credential still behind it.
  const bool in_place = development && !shifted;
  const bool known = arguments.size() < 2 || in_place || mode == "open";
  std::vector<std::string> shown;
  for (size_t at = 0; at < arguments.size(); ++at) {
    if (looks_like_link(arguments[at])) {
      shown.emplace_back(kHiddenLink);
    } else if (in_place && at == 4) {
      shown.emplace_back(kHiddenCredential);
    } else if (!known && at >= 2) {
      shown.emplace_back(kHiddenArgument);
    } else {
      shown.push_back(arguments[at]);
    }
  }
  return shown;
}

}  // namespace tavrel::cli
