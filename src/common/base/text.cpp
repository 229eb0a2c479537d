#include "common/base/text.hpp"

#include <algorithm>
#include <cstdint>
#include <format>

namespace tavrel {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

constexpr bool is_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
constexpr bool is_continuation(char byte) { return (byte & 0xC0) == 0x80; }
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

std::optional<char32_t> take_character(std::u16string_view& text) {
  const char32_t first = text.front();
  text.remove_prefix(1);
  if (!is_surrogate(first)) return first;
  if (first >= 0xDC00 || text.empty() || (text.front() & 0xFC00) != 0xDC00) return std::nullopt;
  const char32_t second = text.front();
  text.remove_prefix(1);
  return 0x10000 + ((first & 0x3FF) << 10 | (second & 0x3FF));
}

// A lead byte's count of following bytes and the range its first following byte must be in, which keeps out the
// overlong forms, the surrogates and what lies past U+10FFFF; each later one is 80 to BF.
struct Lead {
  uint8_t following = 0;
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
};

constexpr std::optional<Lead> lead_of(uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) return Lead{.following = 1};
  if (byte == 0xE0) return Lead{.following = 2, .low = 0xA0};
  if (byte == 0xED) return Lead{.following = 2, .high = 0x9F};
  if (byte >= 0xE1 && byte <= 0xEF) return Lead{.following = 2};
  if (byte == 0xF0) return Lead{.following = 3, .low = 0x90};
  if (byte >= 0xF1 && byte <= 0xF3) return Lead{.following = 3};
  if (byte == 0xF4) return Lead{.following = 3, .high = 0x8F};
  return std::nullopt;
}

bool starts_with_white_space(std::string_view text) {
  return !text.empty() && is_white_space(tavrel::take_character(text).value_or(kReplacement));
}

}  // namespace

// The bytes are taken as far as they could still begin a character, and no further: the next one starts afresh.
std::optional<char32_t> take_character(std::string_view& text) {
  const auto first = static_cast<uint8_t>(text.front());
  text.remove_prefix(1);
  if (first < 0x80) return first;
  const std::optional<Lead> lead = lead_of(first);
  if (!lead) return std::nullopt;
  char32_t character = first & (0x3Fu >> lead->following);
  uint8_t low = lead->low;
  uint8_t high = lead->high;
  for (uint8_t i = 0; i < lead->following; ++i) {
    if (text.empty()) return std::nullopt;
    const auto byte = static_cast<uint8_t>(text.front());
    if (byte < low || byte > high) return std::nullopt;
    character = character << 6 | (byte & 0x3F);
    text.remove_prefix(1);
    low = 0x80;
    high = 0xBF;
  }
  return character;
}

void append_character(std::string& text, char32_t character) {
  const int following = character < 0x80 ? 0 : character < 0x800 ? 1 : character < 0x10000 ? 2 : 3;
  constexpr uint8_t kLead[] = {0x00, 0xC0, 0xE0, 0xF0};
  text += static_cast<char>(kLead[following] | character >> (6 * following));
  for (int i = following - 1; i >= 0; --i) text += static_cast<char>(0x80 | (character >> (6 * i) & 0x3F));
}

bool is_utf8(std::string_view text) { return valid_utf8_prefix(text) == text.size(); }

size_t valid_utf8_prefix(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view after = rest;
    if (!take_character(after)) break;
    rest = after;
  }
  return text.size() - rest.size();
}

bool is_utf16(std::u16string_view text) {
  while (!text.empty()) {
    if (!take_character(text)) return false;
  }
  return true;
}

size_t count_characters(std::string_view text) {
  return text.size() - static_cast<size_t>(std::ranges::count_if(text, is_continuation));
}

std::string_view first_characters(std::string_view text, size_t count) {
  std::string_view rest = text;
  for (; count > 0 && !rest.empty(); --count) take_character(rest);
  return text.substr(0, text.size() - rest.size());
}

std::string to_valid_utf8(std::string_view text) {
  std::string valid;
  while (!text.empty()) append_character(valid, take_character(text).value_or(kReplacement));
  return valid;
}

std::u16string to_utf16(std::string_view text) {
  std::u16string units;
  units.reserve(text.size());
  while (!text.empty()) {
    const char32_t character = take_character(text).value_or(kReplacement);
    if (character < 0x10000) {
      units += static_cast<char16_t>(character);
    } else {
      units += static_cast<char16_t>(0xD800 | (character - 0x10000) >> 10);
      units += static_cast<char16_t>(0xDC00 | (character & 0x3FF));
    }
  }
  return units;
}

std::string to_utf8(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  while (!text.empty()) append_character(bytes, take_character(text).value_or(kReplacement));
  return bytes;
}

std::filesystem::path to_path(std::string_view text) {
  if constexpr (sizeof(std::filesystem::path::value_type) == 1) return text;
  const std::u16string units = to_utf16(text);
  return std::filesystem::path::string_type(units.begin(), units.end());
}

// Not path::string(), which throws on a name that is not Unicode.
std::string path_text(const std::filesystem::path& path) {
  const auto& native = path.native();
  if constexpr (sizeof(native[0]) == 1) return to_valid_utf8(std::string(native.begin(), native.end()));
  return to_utf8(std::u16string(native.begin(), native.end()));
}

std::optional<std::string> unicode_text(const std::filesystem::path& path) {
  const auto& native = path.native();
  const bool valid = sizeof(native[0]) == 1 ? is_utf8(std::string(native.begin(), native.end()))
                                            : is_utf16(std::u16string(native.begin(), native.end()));
  if (!valid) return std::nullopt;
  return path_text(path);
}

bool is_white_space(char32_t character) {
  constexpr std::u32string_view kOthers = U" \x85\xA0\x1680\x2028\x2029\x202F\x205F\x3000";
  return (character >= 0x09 && character <= 0x0D) || (character >= 0x2000 && character <= 0x200A) ||
         kOthers.contains(character);
}

std::string_view trim_start(std::string_view text) {
  while (starts_with_white_space(text)) take_character(text);
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    std::string_view last = text.substr(start);
    if (!is_white_space(take_character(last).value_or(kReplacement)) || !last.empty()) break;
    text = text.substr(0, start);
  }
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string changed(text);
  std::ranges::transform(changed, changed.begin(), lower);
  return changed;
}

std::string ascii_upper(std::string_view text) {
  std::string changed(text);
  std::ranges::transform(changed, changed.begin(), upper);
  return changed;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) { return std::ranges::equal(a, b, {}, lower, lower); }

bool strip_prefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool strip_suffix(std::string_view& text, std::string_view suffix) {
  if (!text.ends_with(suffix)) return false;
  text.remove_suffix(suffix.size());
  return true;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (size_t end; (end = text.find(separator)) != std::string_view::npos; text.remove_prefix(end + 1)) {
    pieces.push_back(text.substr(0, end));
  }
  pieces.push_back(text);
  return pieces;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  for (text = trim_start(text); !text.empty(); text = trim_start(text)) {
    const std::string_view start = text;
    while (!text.empty() && !starts_with_white_space(text)) take_character(text);
    words.push_back(start.substr(0, start.size() - text.size()));
  }
  return words;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines = split(text, '\n');
  for (size_t i = 0; i + 1 < lines.size(); ++i) strip_suffix(lines[i], "\r");
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string replaced;
  for (size_t at; (at = text.find(from)) != std::string_view::npos; text.remove_prefix(at + from.size())) {
    replaced += text.substr(0, at);
    replaced += to;
  }
  return replaced += text;
}

namespace {

// Characters that move or reorder what follows them on screen: the line and paragraph separators, and the bidi
// marks, embeddings, overrides and isolates.
bool turns_text(char32_t character) {
  return character == 0x061C || character == 0x200E || character == 0x200F || character == 0x2028 ||
         character == 0x2029 || (character >= 0x202A && character <= 0x202E) ||
         (character >= 0x2066 && character <= 0x2069);
}

}  // namespace

std::string cap_peer_text(std::string_view text, size_t most) {
  if (text.size() <= most) return std::string(text);
  std::string_view rest = text;
  size_t kept = 0;
  while (!rest.empty()) {
    std::string_view next = rest;
    (void)take_character(next);
    const size_t length = rest.size() - next.size();
    if (kept + length > most) break;
    kept += length;
    rest = next;
  }
  return std::format("{} [cut: {} bytes in all]", text.substr(0, kept), text.size());
}

std::string escape_controls(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  while (!text.empty()) {
    const char32_t character = take_character(text).value_or(kReplacement);
    if (character == '\n') {
      escaped += "\\n";
    } else if (character == '\r') {
      escaped += "\\r";
    } else if (character == '\t') {
      escaped += "\\t";
    } else if (is_control(character) || turns_text(character)) {
      escaped += std::format("\\u{{{:x}}}", static_cast<uint32_t>(character));
    } else {
      append_character(escaped, character);
    }
  }
  return escaped;
}

std::string in_quotes(std::string_view text) {
  return '"' + escape_controls(replace_all(replace_all(text, "\\", "\\\\"), "\"", "\\\"")) + '"';
}

std::optional<bool> parse_bool(std::string_view text) {
  const std::string word = ascii_lower(trim(text));
  if (word == "1" || word == "on" || word == "yes" || word == "true") return true;
  if (word == "0" || word == "off" || word == "no" || word == "false") return false;
  return std::nullopt;
}

}  // namespace tavrel
