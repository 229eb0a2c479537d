#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrel::shell {

// The command line that hands a program these arguments, quoted as the C runtime splits it.
std::string command_line(std::string_view program, const std::vector<std::string>& arguments);

}  // namespace tavrel::shell
