#include "common/base/json_reader.hpp"

#include <algorithm>
#include <format>
#include <utility>

#include "common/base/encoding.hpp"
#include "common/base/text.hpp"

namespace tavrel::json {
namespace {

constexpr size_t kMaxDepth = 127;

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool starts_number(char c) { return c == '-' || is_digit(c); }

}  // namespace

void Reader::refuse(std::string_view why) const {
  const std::string_view read = text_.substr(0, at_);
  const size_t line_start = read.rfind('\n') + 1;
  throw Refusal{std::format("{} at line {} column {}", why, std::ranges::count(read, '\n') + 1, at_ - line_start)};
}

void Reader::refuse_token(std::string_view why) {
  at_ = std::min(at_ + 1, text_.size());
  refuse(why);
}

void Reader::refuse_type(std::string_view expected) {
  const char first = peek();
  std::string found;
  if (take_null()) {
    found = "null";
  } else if (first == 't' || first == 'f') {
    found = std::format("boolean `{}`", read_bool());
  } else if (first == '"') {
    found = "string " + in_quotes(take_string());
  } else if (first == '[' || first == '{') {
    found = first == '[' ? "sequence" : "map";
  } else if (starts_number(first)) {
    const Number number = take_number();
    found = std::format("{} `{}`", number.whole ? "integer" : "floating point", number.text);
    if (!parse_number<double>(number.text)) refuse("number out of range");
  } else {
    refuse_token("expected value");
  }
  refuse(std::format("invalid type: {}, expected {}", found, expected));
}

std::optional<char> Reader::next_token() {
  at_ = std::min(text_.find_first_not_of(" \t\n\r", at_), text_.size());
  return at_ < text_.size() ? std::optional(text_[at_]) : std::nullopt;
}

char Reader::peek() {
  if (const auto token = next_token()) return *token;
  refuse("EOF while parsing a value");
}

void Reader::finish() {
  if (next_token()) refuse_token("trailing characters");
}

void Reader::take_word(std::string_view word) {
  for (char letter : word) {
    if (at_ == text_.size()) refuse("EOF while parsing a value");
    if (text_[at_++] != letter) refuse("expected ident");
  }
}

bool Reader::take_null() {
  if (peek() != 'n') return false;
  take_word("null");
  return true;
}

bool Reader::read_bool() {
  const char first = peek();
  if (first != 't' && first != 'f') refuse_type("a boolean");
  take_word(first == 't' ? "true" : "false");
  return first == 't';
}

Reader::Number Reader::take_number() {
  const size_t start = at_;
  const auto take_one_of = [&](std::string_view characters) {
    const bool there = at_ < text_.size() && characters.contains(text_[at_]);
    at_ += there;
    return there;
  };
  const auto take_digits = [&] {
    if (at_ == text_.size()) refuse("EOF while parsing a value");
    if (!is_digit(text_[at_])) refuse_token("invalid number");
    while (take_one_of("0123456789")) {
    }
  };

  take_one_of("-");
  if (!take_one_of("0")) {
    take_digits();
  } else if (take_one_of("0123456789")) {
    refuse("invalid number");
  }
  if (take_one_of(".")) take_digits();
  if (take_one_of("eE")) {
    take_one_of("+-");
    take_digits();
  }
  const std::string_view text = text_.substr(start, at_ - start);
  return {text, text != "-0" && (parse_number<uint64_t>(text) || parse_number<int64_t>(text))};
}

Reader::Number Reader::take_integer(std::string_view expected) {
  if (starts_number(peek())) {
    const size_t start = at_;
    if (const Number number = take_number(); number.whole) return number;
    at_ = start;
  }
  refuse_type(expected);
}

uint64_t Reader::read_unsigned(uint64_t most, std::string_view expected) {
  const std::string_view digits = take_integer(expected).text;
  if (const auto value = parse_number<uint64_t>(digits); value && *value <= most) return *value;
  refuse(std::format("invalid value: integer `{}`, expected {}", digits, expected));
}

int64_t Reader::read_signed(int64_t least, int64_t most, std::string_view expected) {
  const std::string_view digits = take_integer(expected).text;
  if (const auto value = parse_number<int64_t>(digits); value && *value >= least && *value <= most) return *value;
  refuse(std::format("invalid value: integer `{}`, expected {}", digits, expected));
}

char Reader::take_string_byte() {
  if (at_ == text_.size()) refuse("EOF while parsing a string");
  return text_[at_++];
}

char32_t Reader::take_hex4() {
  std::string digits;
  while (digits.size() < 4) digits += take_string_byte();
  if (const auto bytes = from_hex(digits)) return load_be<uint16_t>(bytes->data());
  refuse("invalid escape");
}

char32_t Reader::take_escape() {
  const char letter = take_string_byte();
  if (letter != 'u') {
    const size_t index = std::string_view("\"\\/bfnrt").find(letter);
    if (index == std::string_view::npos) refuse("invalid escape");
    return U"\"\\/\b\f\n\r\t"[index];
  }
  const char32_t first = take_hex4();
  if (first < 0xD800 || first > 0xDFFF) return first;
  if (first >= 0xDC00) refuse("lone leading surrogate in hex escape");
  if (take_string_byte() != '\\' || take_string_byte() != 'u') refuse("unexpected end of hex escape");
  const char32_t second = take_hex4();
  if (second < 0xDC00 || second > 0xDFFF) refuse("lone leading surrogate in hex escape");
  return 0x10000 + ((first & 0x3FF) << 10 | (second & 0x3FF));
}

std::string Reader::take_string() {
  ++at_;
  std::string text;
  for (char byte; (byte = take_string_byte()) != '"';) {
    if (static_cast<uint8_t>(byte) < 0x20) refuse("control character (\\u0000-\\u001F) found while parsing a string");
    if (byte == '\\') {
      append_character(text, take_escape());
    } else {
      text += byte;
    }
  }
  if (!is_utf8(text)) refuse("invalid unicode code point");
  return text;
}

std::string Reader::read_string(std::string_view expected) {
  if (peek() != '"') refuse_type(expected);
  return take_string();
}

void Reader::begin(char bracket, std::string_view expected) {
  if (peek() != bracket) refuse_type(expected);
  if (++depth_ > kMaxDepth && skipping_ == Skipping::Bounded) refuse_token("recursion limit exceeded");
  ++at_;
  first_item_ = true;
}

void Reader::begin_array(std::string_view expected) { begin('[', expected); }

void Reader::begin_object(std::string_view expected) { begin('{', expected); }

bool Reader::next_item(char closer, std::string_view container) {
  const bool first = std::exchange(first_item_, false);
  const auto token = next_token();
  if (!token) refuse(std::format("EOF while parsing {}", container));
  if (*token == closer) {
    ++at_;
    --depth_;
    return false;
  }
  if (first) return true;
  if (*token != ',') refuse_token(std::format("expected `,` or `{}`", closer));
  ++at_;
  if (peek() == closer) refuse_token("trailing comma");
  return true;
}

bool Reader::next_element() { return next_item(']', "a list"); }

std::optional<std::string> Reader::next_key() {
  if (!next_item('}', "an object")) return std::nullopt;
  if (peek() != '"') refuse_token("key must be a string");
  std::string key = take_string();
  const auto token = next_token();
  if (!token) refuse("EOF while parsing an object");
  if (*token != ':') refuse_token("expected `:`");
  ++at_;
  return key;
}

// A loop, not recursion: the depth is the peer's to choose.
void Reader::skip_value() {
  std::string open;
  do {
    const char first = peek();
    if (first == '[' || first == '{') {
      begin(first, {});
      open += first;
    } else if (first == '"') {
      take_string();
    } else if (starts_number(first)) {
      take_number();
    } else if (!take_null()) {
      read_bool();
    }
    while (!open.empty() && !(open.back() == '[' ? next_element() : next_key().has_value())) open.pop_back();
  } while (!open.empty());
}

}  // namespace tavrel::json
