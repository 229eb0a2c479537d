#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

// Which calls of the NVIDIA stand-ins fail, as a test asks: TAVREL_STANDIN_NVIDIA_FAIL holds entries of the form
// name=status separated by commas ("cuInit=100,cuvidGetDecoderCaps=801"); a named call returns its status and does
// nothing else.
namespace standin {

inline int asked_failure(std::string_view call) {
  char buffer[1024];
  const DWORD length = GetEnvironmentVariableA("TAVREL_STANDIN_NVIDIA_FAIL", buffer, sizeof buffer);
  if (length == 0 || length >= sizeof buffer) return 0;
  std::string_view list(buffer, length);
  while (!list.empty()) {
    const size_t comma = list.find(',');
    const std::string_view entry = list.substr(0, comma);
    const size_t equals = entry.find('=');
    if (equals != std::string_view::npos && entry.substr(0, equals) == call) {
      return std::atoi(std::string(entry.substr(equals + 1)).c_str());
    }
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return 0;
}

}  // namespace standin
