#include "transport/netinfo/pairing.hpp"

#include <algorithm>
#include <string>
#include <tuple>

namespace tavrel::netinfo {
namespace {

SocketAddress::Family family_of(const Candidate& candidate) { return candidate.addr.unmapped().family; }

bool pairs(const Candidate& local, const Candidate& remote) {
  if (family_of(local) != family_of(remote)) return false;
  if (!is_usable(remote.addr)) return false;
  return !is_loopback(remote.addr) || is_loopback(local.addr);
}

// What the order compares, worked out once per pair.
struct SortKey {
  CandidateKind worse_kind;
  bool v4;  // false sorts first: IPv6 before IPv4
  std::string smaller_text;
  std::string larger_text;

  friend auto operator<=>(const SortKey&, const SortKey&) = default;
};

SortKey sort_key(const CandidatePair& pair) {
  std::string local = pair.local.addr.text();
  std::string remote = pair.remote.addr.text();
  if (remote < local) std::swap(local, remote);
  return {.worse_kind = std::max(pair.local.kind, pair.remote.kind),
          .v4 = family_of(pair.local) == SocketAddress::Family::V4,
          .smaller_text = std::move(local),
          .larger_text = std::move(remote)};
}

}  // namespace

std::vector<CandidatePair> pair_candidates(std::span<const Candidate> local, std::span<const Candidate> remote) {
  std::vector<std::pair<SortKey, CandidatePair>> keyed;
  for (const Candidate& ours : local.first(std::min(local.size(), kMostCandidates))) {
    for (const Candidate& theirs : remote.first(std::min(remote.size(), kMostCandidates))) {
      const CandidatePair pair{.local = ours, .remote = theirs};
      const bool seen = std::ranges::any_of(keyed, [&](const auto& entry) { return entry.second == pair; });
      if (pairs(ours, theirs) && !seen) keyed.emplace_back(sort_key(pair), pair);
    }
  }
  std::ranges::stable_sort(keyed, {}, &std::pair<SortKey, CandidatePair>::first);
  std::vector<CandidatePair> sorted;
  sorted.reserve(keyed.size());
  for (auto& [key, pair] : keyed) sorted.push_back(pair);
  return sorted;
}

}  // namespace tavrel::netinfo
