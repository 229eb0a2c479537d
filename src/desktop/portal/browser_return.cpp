#include "desktop/portal/browser_return.hpp"

#include <algorithm>
#include <optional>

#include "common/base/text.hpp"

namespace tavrel::portal {
namespace {

std::optional<std::string_view> first_value(const std::vector<std::string_view>& segments, std::string_view name) {
  for (std::string_view segment : segments) {
    if (strip_prefix(segment, name)) return segment;
  }
  return std::nullopt;
}

bool is_hex_code(std::string_view code) {
  return !code.empty() && std::ranges::all_of(code, [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

}  // namespace

CallbackOutcome read_callback(std::string_view target, std::string_view expected_state) {
  if (target.size() < 10) return NotAReturn{};
  if (!strip_prefix(target, "/callback?") && !strip_prefix(target, "tavrel://signed-in?")) return NotAReturn{};
  const auto segments = split(target, '&');
  if (first_value(segments, "state=") != expected_state) return NotAReturn{};
  if (first_value(segments, "error=") == "access_denied") return SignInCancelled{};
  const auto code = first_value(segments, "code=");
  if (!code || !is_hex_code(*code)) return NotAReturn{};
  return CodeReturned{std::string(*code)};
}

}  // namespace tavrel::portal
