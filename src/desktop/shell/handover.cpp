#include "desktop/shell/handover.hpp"

#include <algorithm>
#include <filesystem>

#include "common/base/bytes.hpp"
#include "common/base/text.hpp"
#include "common/crypto/digest.hpp"
#include "common/ticket/signed_ticket.hpp"
#include "desktop/shell/instance_files.hpp"
#include "desktop/shell/ticket_argument.hpp"

namespace tavrel::shell {

bool tokens_match(std::string_view given, std::string_view expected) {
  return crypto::equal_in_constant_time(bytes_of(given), bytes_of(expected));
}

HandoverAnswer answer_handover(std::string_view line, bool complete, std::string_view token) {
  const auto denied = [] { return HandoverAnswer{"denied\n", std::nullopt}; };
  if (!complete || !is_utf8(line)) return denied();
  auto wire = parse_wire(line);
  if (!wire || !tokens_match(wire->token, token)) return denied();
  return {"ok\n", std::move(wire->open)};
}

void IncomingLine::take(std::string_view bytes) {
  if (whole()) return;
  bytes = bytes.substr(0, room());
  const size_t end = bytes.find('\n');
  text_.append(bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1));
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

std::chrono::milliseconds accept_pause(uint32_t failures) {
  constexpr std::chrono::milliseconds kFirst{10};
  constexpr std::chrono::milliseconds kLongest{1000};
  if (failures == 0) return std::chrono::milliseconds::zero();
  const uint32_t doublings = std::min<uint32_t>(failures - 1, 7);
  return std::min(kFirst * (1 << doublings), kLongest);
}

}  // namespace tavrel::shell
