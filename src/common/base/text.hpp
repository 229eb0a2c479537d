#pragma once

#include <charconv>
#include <concepts>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text is UTF-8 everywhere; it becomes UTF-16 only at the call into Windows.
namespace tavrel {

// Takes the first character off a text that is not empty. Bytes that are no character give nothing, and are taken
// as far as they could have begun one (at least one byte), so that each such stretch becomes one U+FFFD where the
// text is cleaned, as the Unicode standard recommends and browsers do: E2 82 41 is U+FFFD and "A", ED A0 80 three.
std::optional<char32_t> take_character(std::string_view& text);
void append_character(std::string& text, char32_t character);

bool is_utf8(std::string_view text);
// How many bytes at the start are whole UTF-8 characters: the place of the first fault, or the length.
size_t valid_utf8_prefix(std::string_view text);
size_t count_characters(std::string_view text);
std::string_view first_characters(std::string_view text, size_t count);

// These three put U+FFFD in place of what is not Unicode.
std::string to_valid_utf8(std::string_view text);
std::u16string to_utf16(std::string_view text);
std::string to_utf8(std::u16string_view text);
bool is_utf16(std::u16string_view text);

std::filesystem::path to_path(std::string_view text);
std::string path_text(const std::filesystem::path& path);
std::optional<std::string> unicode_text(const std::filesystem::path& path);  // nothing when it is not Unicode

bool is_white_space(char32_t character);  // Unicode's White_Space property
constexpr bool is_control(char32_t character) { return character < 0x20 || (character >= 0x7F && character <= 0x9F); }

std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
inline std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

// Only A to Z and a to z change case.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Each removes its affix and says whether it was there.
bool strip_prefix(std::string_view& text, std::string_view prefix);
bool strip_suffix(std::string_view& text, std::string_view suffix);

std::vector<std::string_view> split(std::string_view text, char separator);  // keeps empty pieces
std::vector<std::string_view> split_words(std::string_view text);            // at runs of white space
std::vector<std::string_view> split_lines(std::string_view text);  // at LF or CRLF; no empty line after the last
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

template <class Texts>
std::string join(Texts&& texts, std::string_view separator) {
  std::string joined;
  std::string_view before;
  for (const auto& text : texts) {
    joined += before;
    joined += text;
    before = separator;
  }
  return joined;
}

// Makes outside text safe for one line of a log: \n, \r, \t, and \u{1b} for the other control characters, the
// line and paragraph separators and the marks that turn the direction of what follows.
std::string escape_controls(std::string_view text);

// Text a peer chose, for a log line, a title or a notice: at most `most` bytes of it, cut on a character and marked
// as cut, so that a peer can put neither pages of text nor megabytes into any of them.
inline constexpr size_t kPeerTextMost = 300;
std::string cap_peer_text(std::string_view text, size_t most = kPeerTextMost);

// The text in double quotes, with quotes, backslashes and control characters escaped.
std::string in_quotes(std::string_view text);

// "1", "on", "yes", "true" and their opposites, in any case and with any white space around.
std::optional<bool> parse_bool(std::string_view text);

// The whole text as a decimal number with an optional sign. Nothing is trimmed.
template <class Number>
  requires std::integral<Number> || std::floating_point<Number>
std::optional<Number> parse_number(std::string_view text) {
  if (strip_prefix(text, "+") && text.starts_with('-')) return std::nullopt;
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace tavrel
