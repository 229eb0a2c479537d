#include "desktop/shell/handover.hpp"

#include <filesystem>

#include "common/base/text.hpp"
#include "common/ticket/signed_ticket.hpp"
#include "desktop/shell/instance_files.hpp"
#include "desktop/shell/ticket_argument.hpp"

namespace tavrel::shell {

bool tokens_match(std::string_view given, std::string_view expected) {
  if (given.size() != expected.size()) return false;
  unsigned char differences = 0;
  for (size_t i = 0; i < given.size(); ++i) differences |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return differences == 0;
}

HandoverAnswer answer_handover(std::string_view line, bool complete, std::string_view token) {
  constexpr HandoverAnswer kDenied{"denied\n", std::nullopt};
  if (!complete || !is_utf8(line)) return kDenied;
  auto wire = parse_wire(line);
  if (!wire || !tokens_match(wire->token, token)) return kDenied;
  return {"ok\n", std::move(wire->open)};
}

std::optional<std::string> argument_to_hand_over(const std::optional<std::string>& argument) {
  if (!argument) return std::nullopt;
  const std::string bare = unquote(*argument);
  if (bare.empty() || ticket::is_ticket_link(bare)) return argument;
  const Path path = to_path(bare);
  if (path.is_absolute()) return argument;
  std::error_code error;
  const Path absolute = std::filesystem::absolute(path, error);
  return error ? argument : std::optional(path_text(absolute));
}

}  // namespace tavrel::shell
