#include "redirect/clipboard/typing_check.hpp"

#include <format>

#include "common/base/text.hpp"

namespace tavrel::clipboard {

namespace {

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::string TypeTextError::text() const {
  switch (kind) {
    case Kind::NoText:
      return "the clipboard has no text to type";
    case Kind::TooLong:
      return std::format("the clipboard holds {} characters; at most {} can be typed", count, kTypableMax);
    case Kind::ControlCharacter:
      return "the clipboard holds a line break, a tab or another control character, which would submit or leave the "
             "field half way; only a single line can be typed";
  }
  return {};
}

std::expected<std::string_view, TypeTextError> check_typable(std::string_view text) {
  const size_t end = text.find_last_not_of("\r\n");
  if (end == std::string_view::npos) return std::unexpected(TypeTextError{});
  const std::string_view line = text.substr(0, end + 1);
  uint64_t count = 0;
  for (std::string_view rest = line; !rest.empty(); ++count) {
    if (is_control(take_character(rest).value_or(0xFFFD))) {
      return std::unexpected(TypeTextError{.kind = TypeTextError::Kind::ControlCharacter});
    }
  }
  if (count > kTypableMax) return std::unexpected(TypeTextError{.kind = TypeTextError::Kind::TooLong, .count = count});
  return line;
}

}  // namespace tavrel::clipboard
