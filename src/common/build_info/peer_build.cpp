#include "common/build_info/peer_build.hpp"

#include "common/base/text.hpp"

namespace tavrel::build_info {

std::optional<PeerBuild> parse_build_id(std::string_view text) {
  if (!strip_prefix(text, "vesk/")) return std::nullopt;
  const size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0) return std::nullopt;
  // A date that does not read still leaves a usable identifier: only the commit is compared.
  const auto date = parse_number<int64_t>(text.substr(slash + 1));
  return PeerBuild{std::string(text.substr(0, slash)), date.value_or(0)};
}

BuildMatch compare_peer_build(std::string_view peer_text, const BuildInfo& ours) {
  auto peer = parse_build_id(peer_text);
  if (!peer) return {};
  const auto kind = peer->commit == ours.commit ? BuildMatch::Kind::Same : BuildMatch::Kind::Different;
  return {kind, std::move(peer)};
}

std::string describe_peer_build(const PeerBuild& peer) {
  const auto date = time_text(peer.commit_date);
  return date ? std::format("{} ({})", peer.commit, *date) : peer.commit;
}

}  // namespace tavrel::build_info
