#include "common/ui/line_breaks.hpp"

namespace tavrel::ui {
namespace {

void break_line(std::string_view line, float width, const std::function<float(std::string_view)>& measure,
                std::string& out) {
  const float space_width = measure(" ");
  float line_width = -1;  // nothing on the line yet
  while (true) {
    const size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    const float word_width = measure(word);
    if (line_width < 0) {
      line_width = word_width;
    } else if (line_width + space_width + word_width > width) {
      out += '\n';
      line_width = word_width;
    } else {
      out += ' ';
      line_width += space_width + word_width;
    }
    out += word;
    if (space == std::string_view::npos) return;
    line.remove_prefix(space + 1);
  }
}

}  // namespace

std::string break_at_spaces(std::string_view text, float width, const std::function<float(std::string_view)>& measure) {
  std::string out;
  out.reserve(text.size());
  while (true) {
    const size_t end = text.find('\n');
    break_line(text.substr(0, end), width, measure, out);
    if (end == std::string_view::npos) return out;
    out += '\n';
    text.remove_prefix(end + 1);
  }
}

}  // namespace tavrel::ui
