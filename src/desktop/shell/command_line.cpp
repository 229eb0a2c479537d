#include "desktop/shell/command_line.hpp"

namespace tavrel::shell {
namespace {

// Backslashes are literal except before a quote, where they must be doubled.
void append_quoted(std::string& line, std::string_view argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos) {
    line += argument;
    return;
  }
  line += '"';
  size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(backslashes * 2, '\\');
  line += '"';
}

}  // namespace

std::string command_line(std::string_view program, const std::vector<std::string>& arguments) {
  std::string line;
  append_quoted(line, program);
  for (const std::string& argument : arguments) {
    line += ' ';
    append_quoted(line, argument);
  }
  return line;
}

}  // namespace tavrel::shell
