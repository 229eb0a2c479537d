#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// Whether clipboard text can be typed on the host as key strokes: one line, short enough, without anything that
// would submit or leave the field half way.
namespace tavrel::clipboard {

inline constexpr uint64_t kTypableMax = 256;  // characters

struct TypeTextError {
  enum class Kind { NoText, TooLong, ControlCharacter };
  Kind kind = Kind::NoText;
  uint64_t count = 0;  // TooLong: the characters the text holds

  std::string text() const;
  bool operator==(const TypeTextError&) const = default;
};

// The line to type: the text without its trailing line breaks.
std::expected<std::string_view, TypeTextError> check_typable(std::string_view text);

}  // namespace tavrel::clipboard
