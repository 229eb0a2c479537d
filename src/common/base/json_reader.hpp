#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrel::json {

// Thrown inside a read, and turned into an error value by json::parse.
struct Refusal {
  std::string text;  // with its line and column
};

// How deep the value of a member that nobody reads may nest.
enum class Skipping { AnyDepth, Bounded };

// A strict pull reader: UTF-8 without a byte-order mark, integers without fraction or exponent. Its error texts
// reach people and peers, and are part of the contract. A copy is a bookmark.
class Reader {
 public:
  explicit Reader(std::string_view text, Skipping skipping = Skipping::AnyDepth) : text_(text), skipping_(skipping) {}

  char peek();  // the first character of the next value

  bool take_null();  // takes the next value only if it is null
  bool read_bool();
  std::string read_string(std::string_view expected = "a string");
  uint64_t read_unsigned(uint64_t most, std::string_view expected);
  int64_t read_signed(int64_t least, int64_t most, std::string_view expected);
  void skip_value();

  // for (reader.begin_array(...); reader.next_element();) { read one value }
  void begin_array(std::string_view expected);
  bool next_element();

  // for (reader.begin_object(...); auto key = reader.next_key();) { read one value }
  void begin_object(std::string_view expected);
  std::optional<std::string> next_key();

  void finish();  // only white space may follow

  [[noreturn]] void refuse(std::string_view why) const;
  [[noreturn]] void refuse_type(std::string_view expected);  // the next value is not what was wanted

 private:
  struct Number {
    std::string_view text;
    bool whole;  // written as an integer, and within 64 bits
  };

  std::optional<char> next_token();
  [[noreturn]] void refuse_token(std::string_view why);
  void begin(char bracket, std::string_view expected);
  bool next_item(char closer, std::string_view container);
  void take_word(std::string_view word);
  Number take_number();
  Number take_integer(std::string_view expected);
  std::string take_string();
  char take_string_byte();
  char32_t take_escape();
  char32_t take_hex4();

  std::string_view text_;
  Skipping skipping_;
  size_t at_ = 0;
  size_t depth_ = 0;
  bool first_item_ = false;
};

}  // namespace tavrel::json
