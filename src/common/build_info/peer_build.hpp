#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/build_info/build_info.hpp"

// A peer's build, as its identifier tells it, and whether it is ours.
namespace tavrel::build_info {

struct PeerBuild {
  std::string commit;
  int64_t commit_date = 0;  // 0 when the identifier carried none, or none that reads

  bool operator==(const PeerBuild&) const = default;
};

// "vesk/<commit>/<date>", the date being optional in effect: "vesk/abc/" and "vesk/abc/x1" read as date 0.
std::optional<PeerBuild> parse_build_id(std::string_view text);

struct BuildMatch {
  enum class Kind { Same, Different, Unknown };

  Kind kind = Kind::Unknown;
  std::optional<PeerBuild> peer;  // with Same and Different
};

// Same when the peer's commit is ours byte for byte; the version and the date play no part.
BuildMatch compare_peer_build(std::string_view peer_text, const BuildInfo& ours = BuildInfo::current());

// For log lines: "abc (2026-12-08T05:17:10Z)", or "abc" without a date.
std::string describe_peer_build(const PeerBuild& peer);

}  // namespace tavrel::build_info
