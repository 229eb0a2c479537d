#include "stream/link/link_stats.hpp"
#include "stream/link/media_handles.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::link {
namespace {

TEST(LinkShared, AFreshRecordIsTheEmptyOneAndTheLongestBurstIsTakenOnce) {
  const MediaHandles handles;
  const LinkStats empty = latest_link_stats(*handles.link);
  EXPECT_EQ(empty, LinkStats{});
  EXPECT_EQ(empty.link_class, 255);
  EXPECT_EQ(empty.audio, std::nullopt);
  EXPECT_EQ(handles.fixed.report_every, 30u);
  EXPECT_EQ(handles.fixed.rate_kbps, 50'000u);
  EXPECT_FALSE(handles.rate_limit);

  LinkShared shared;
  shared.store_datagram_counters({.frames = 1, .abandoned = 2, .missing = 3, .longest_run = 4}, 9);
  shared.store_datagram_counters({.frames = 1, .abandoned = 5, .missing = 3, .longest_run = 4}, 3);
  EXPECT_EQ(shared.latest().datagrams.abandoned, 5u);
  EXPECT_EQ(shared.take_burst_max(), 9u);
  EXPECT_EQ(shared.take_burst_max(), 0u);
}

TEST(MediaHandles, TheReaderAnswersZerosWhileTheSlotIsEmpty) {
  ConnectionSlot slot;
  EXPECT_EQ(sample_media_connection(slot), ConnectionSample{});
}

}  // namespace
}  // namespace tavrel::link
