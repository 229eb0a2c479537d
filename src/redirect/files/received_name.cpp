#include "redirect/files/received_name.hpp"

#include <algorithm>
#include <format>

#include "common/base/text.hpp"

namespace tavrel::files {

namespace {

// Slashes, and what looks like a slash or a dot to a person reading the name.
constexpr char32_t kRefused[] = {0x2F, 0x5C, 0x2024, 0x2044, 0x2215, 0x29F8, 0xFE52, 0xFF0E, 0xFF0F, 0xFF3C, 0xFEFF};
constexpr char32_t kReplaced[] = {'"', '*', ':', '<', '>', '?', '|'};

bool is_invisible(char32_t c) {
  return (c >= 0x2060 && c <= 0x2069) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || c <= 0x1F ||
         (c >= 0x7F && c <= 0x9F);
}

size_t units_of(char32_t c) { return c < 0x10000 ? 1 : 2; }

size_t units_of(std::string_view text) {
  size_t units = 0;
  while (!text.empty()) units += units_of(take_character(text).value_or(0xFFFD));
  return units;
}

std::string_view trim_trailing_dots_and_spaces(std::string_view text) {
  const size_t end = text.find_last_not_of(". ");
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Where a name's extension starts: its last dot, unless that is its first character.
size_t extension_at(std::string_view name) {
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? name.size() : dot;
}

// What every name on disk must be, checked again after shortening and prefixing, which can change the answer.
bool acceptable(std::string_view name) {
  return !name.empty() && name.find_first_not_of('.') != std::string_view::npos && !name.ends_with(kPartialSuffix) &&
         trim_trailing_dots_and_spaces(name).size() == name.size();
}

// The text's first `budget` UTF-16 units, no character cut in two, without dots and spaces at its end.
std::string_view cut_to(std::string_view text, size_t budget) {
  size_t used = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view after = rest;
    const size_t units = units_of(take_character(after).value_or(0xFFFD));
    if (used + units > budget) break;
    used += units;
    rest = after;
  }
  return trim_trailing_dots_and_spaces(text.substr(0, text.size() - rest.size()));
}

std::optional<std::string> replace_characters(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    const std::string_view before = name;
    const char32_t c = take_character(name).value_or(0xFFFD);
    if (std::ranges::contains(kRefused, c) || is_invisible(c)) return std::nullopt;
    if (std::ranges::contains(kReplaced, c)) {
      out.push_back('_');
    } else {
      out.append(before.substr(0, before.size() - name.size()));
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> sanitize_peer_name(std::string_view name) {
  if (name.empty() || name.size() > kPeerNameMaxBytes) return std::nullopt;
  const auto replaced = replace_characters(name);
  if (!replaced) return std::nullopt;
  std::string_view kept = trim_trailing_dots_and_spaces(*replaced);
  kept.remove_prefix(std::min(kept.find_first_not_of(' '), kept.size()));
  if (!acceptable(kept)) return std::nullopt;
  std::string fitted = fit_name(kept, kNameBudget);
  if (is_reserved_device_name(fitted)) fitted.insert(0, "_");
  // Shortening can leave nothing, only dots, or the partial suffix, and the prefix can pass the budget.
  if (!acceptable(fitted) || units_of(fitted) > kNameBudget) return std::nullopt;
  return fitted;
}

std::string fit_name(std::string_view name, size_t budget) {
  if (units_of(name) <= budget) return std::string(name);
  const size_t dot = extension_at(name);
  std::string_view stem = name.substr(0, dot);
  std::string_view extension = name.substr(dot);
  size_t stem_budget = budget;
  if (!extension.empty() && units_of(extension) < budget / 2) {
    stem_budget = budget - units_of(extension);
  } else {
    extension = {};
  }
  return std::string(cut_to(stem, stem_budget)) + std::string(extension);
}

bool is_reserved_device_name(std::string_view name) {
  std::string_view base = name.substr(0, std::min(name.find('.'), name.size()));
  base = base.substr(0, base.find_last_not_of(' ') == std::string_view::npos ? 0 : base.find_last_not_of(' ') + 1);
  std::string upper(base);
  std::ranges::transform(upper, upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; });
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return true;
  }
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  std::string_view digit = std::string_view(upper).substr(3);
  if (digit.empty()) return false;
  const char32_t c = take_character(digit).value_or(0xFFFD);
  return digit.empty() && ((c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3);
}

std::string candidate_name(std::string_view name, uint32_t attempt) {
  if (attempt <= 1) return std::string(name);
  const std::string suffix = std::format(" ({})", attempt);
  const size_t budget = kNameBudget - suffix.size();
  const std::string fitted = fit_name(name, budget);
  const size_t dot = extension_at(fitted);
  std::string candidate = fitted.substr(0, dot) + suffix + fitted.substr(dot);
  if (acceptable(candidate) && !candidate.starts_with(' ')) return candidate;
  // Dropping a long extension can leave no stem, or one whose own last part is the partial suffix: the number then
  // goes at the very end of the name, cut as it stands.
  const std::string_view cut = cut_to(name, budget);
  return cut.empty() ? std::format("({})", attempt) : std::string(cut) + suffix;
}

std::optional<std::vector<std::string>> sanitize_place(const std::vector<std::string>& parts) {
  std::vector<std::string> cleaned;
  cleaned.reserve(parts.size());
  for (const std::string& part : parts) {
    auto name = sanitize_peer_name(part);
    if (!name) return std::nullopt;
    cleaned.push_back(std::move(*name));
  }
  return cleaned;
}

}  // namespace tavrel::files
