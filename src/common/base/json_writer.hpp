#pragma once

#include <string>
#include <string_view>

namespace tavrel::json {

enum class Layout { Compact, Indented };

// Writes values in the order given. Only the quotation mark, the backslash and control characters are escaped.
class Writer {
 public:
  explicit Writer(Layout layout = Layout::Compact) : layout_(layout) {}

  void literal(std::string_view json);  // a number, true, false, null, or a value written earlier
  void string(std::string_view text);
  void key(std::string_view name);

  void begin_array() { begin('['); }
  void end_array() { end(']'); }
  void begin_object() { begin('{'); }
  void end_object() { end('}'); }

  std::string take() && { return std::move(text_); }

 private:
  void begin(char bracket);
  void end(char bracket);
  void start_item();
  void break_line();

  Layout layout_;
  std::string text_;
  size_t depth_ = 0;
  bool container_empty_ = true;
  bool after_key_ = false;
};

}  // namespace tavrel::json
