#include "common/base/system_program.hpp"

namespace tavrel {

// The programs asked for are Windows' own; other systems have none of them.
Result<Bytes> run_system_program(std::string_view name, std::span<const std::string>, Duration) {
  return fail("{} is a Windows program", name);
}

}  // namespace tavrel
