#include "common/base/json_writer.hpp"

#include <format>
#include <utility>

namespace tavrel::json {

void Writer::break_line() {
  if (layout_ == Layout::Indented) text_.append("\n").append(2 * depth_, ' ');
}

void Writer::start_item() {
  if (std::exchange(after_key_, false) || depth_ == 0) return;
  if (!std::exchange(container_empty_, false)) text_ += ',';
  break_line();
}

void Writer::literal(std::string_view json) {
  start_item();
  text_ += json;
}

void Writer::string(std::string_view text) {
  literal("\"");
  for (char byte : text) {
    if (const size_t index = std::string_view("\"\\\b\f\n\r\t").find(byte); index != std::string_view::npos) {
      text_ += {'\\', "\"\\bfnrt"[index]};
    } else if (static_cast<unsigned char>(byte) < 0x20) {
      text_ += std::format("\\u{:04x}", static_cast<int>(byte));
    } else {
      text_ += byte;
    }
  }
  text_ += '"';
}

void Writer::key(std::string_view name) {
  string(name);
  text_ += layout_ == Layout::Indented ? ": " : ":";
  after_key_ = true;
}

void Writer::begin(char bracket) {
  start_item();
  text_ += bracket;
  ++depth_;
  container_empty_ = true;
}

void Writer::end(char bracket) {
  --depth_;
  if (!std::exchange(container_empty_, false)) break_line();
  text_ += bracket;
}

}  // namespace tavrel::json
