#include "stream/paths/direct_arrivals.hpp"

namespace tavrel::paths {
namespace {

uint64_t grown(uint64_t now, uint64_t before) { return now > before ? now - before : 0; }

}  // namespace

ArrivalCounts ArrivalChange::take(ArrivalCounts now) {
  const ArrivalCounts change{.datagram_frames = grown(now.datagram_frames, before_.datagram_frames),
                             .udp_datagrams = grown(now.udp_datagrams, before_.udp_datagrams)};
  before_ = now;
  return change;
}

}  // namespace tavrel::paths
