#include <gtest/gtest.h>

#include "stream/paths/direct_arrivals.hpp"

namespace tavrel::paths {
namespace {

// One change a statistics line: growth since the last line; a count that went down (a new direct connection, or
// none at all) gives nothing, and the next line counts from there.
TEST(ArrivalChange, GivesWhatArrivedSinceTheLastLine) {
  struct Row {
    ArrivalCounts now;
    ArrivalCounts change;
  };
  const Row rows[] = {
      {{.datagram_frames = 0, .udp_datagrams = 0}, {.datagram_frames = 0, .udp_datagrams = 0}},
      {{.datagram_frames = 120, .udp_datagrams = 130}, {.datagram_frames = 120, .udp_datagrams = 130}},
      {{.datagram_frames = 300, .udp_datagrams = 330}, {.datagram_frames = 180, .udp_datagrams = 200}},
      {{.datagram_frames = 0, .udp_datagrams = 0}, {.datagram_frames = 0, .udp_datagrams = 0}},
      {{.datagram_frames = 40, .udp_datagrams = 50}, {.datagram_frames = 40, .udp_datagrams = 50}},
  };
  ArrivalChange line;
  for (const Row& row : rows) {
    EXPECT_EQ(line.take(row.now), row.change) << row.now.datagram_frames;
  }
}

}  // namespace
}  // namespace tavrel::paths
