#include "desktop/trust/trust_command.hpp"

#include "common/base/process.hpp"

namespace tavrel::trust {

std::optional<int> run_command_line(std::span<const std::string> arguments) {
  const Console console{
      [](std::string_view line) { write_stdout(std::string(line) + "\n"); },
      [](std::string_view line) { write_stderr(std::string(line) + "\n"); },
  };
  return run_trust_command(arguments, *portal::system_https_client(), console);
}

}  // namespace tavrel::trust
