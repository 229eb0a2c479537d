#pragma once

#include <span>
#include <vector>

#include "transport/netinfo/candidate.hpp"

namespace tavrel::netinfo {

// How many candidates of each end the pairing reads: a list may be longer, and the rest is never probed.
inline constexpr size_t kMostCandidates = 8;

// The pairs a hole punch tries, best first: of the first 8 local and the first 8 remote candidates, each pair of one
// family whose remote address is usable, and loopback only with loopback; once each. Pairs of two host candidates
// come first, then IPv6 before IPv4, then by the addresses' text forms, so that both ends order alike.
std::vector<CandidatePair> pair_candidates(std::span<const Candidate> local, std::span<const Candidate> remote);

}  // namespace tavrel::netinfo
