#include <gtest/gtest.h>

#include <thread>

#include "playback/video/shared_slots.hpp"

namespace tavrel::video {
namespace {

// A slot that notes when it would close its handle.
struct FakeSlot {
  int id;
  std::vector<int>* closed;
  ~FakeSlot() { closed->push_back(id); }
};

std::vector<std::shared_ptr<FakeSlot>> slots(std::vector<int>& closed, int first, int count) {
  std::vector<std::shared_ptr<FakeSlot>> made;
  for (int id = first; id < first + count; ++id) made.push_back(std::make_shared<FakeSlot>(id, &closed));
  return made;
}

TEST(SlotRing, GoesRoundAndSkipsSlotsThatFramesStillHold) {
  std::vector<int> closed;
  SlotRing<FakeSlot> ring;
  ring.rebuild(slots(closed, 0, 3));
  std::vector<int> order;
  for (int i = 0; i < 4; ++i) order.push_back(ring.take_next()->id);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 0}));

  // Slot 1 is queued and slot 2 shown: the next pictures go to slot 0 only.
  SlotLease queued = SlotRing<FakeSlot>::lease(ring.take_next());
  SlotLease shown = SlotRing<FakeSlot>::lease(ring.take_next());
  EXPECT_EQ(ring.take_next()->id, 0);
  EXPECT_EQ(ring.take_next()->id, 0);
  SlotLease third = SlotRing<FakeSlot>::lease(ring.take_next());
  EXPECT_EQ(ring.take_next(), nullptr);  // all three held: no slot is overwritten
  shown.reset();
  EXPECT_EQ(ring.take_next()->id, 2);
}

TEST(SlotRing, ARebuildKeepsHeldSlotsOpenUntilTheirFramesGo) {
  std::vector<int> closed;
  SlotRing<FakeSlot> ring;
  ring.rebuild(slots(closed, 0, 3));
  const uint64_t first = ring.generation();
  SlotLease queued = SlotRing<FakeSlot>::lease(ring.take_next());

  ring.rebuild(slots(closed, 10, 3));
  EXPECT_GT(ring.generation(), first);
  std::ranges::sort(closed);
  EXPECT_EQ(closed, (std::vector<int>{1, 2}));  // slot 0 still travels with its frame
  queued.reset();
  EXPECT_EQ(closed.back(), 0);
  ring.clear();
  EXPECT_EQ(closed.size(), 6U);
}

TEST(SlotRing, HandsOutSlotsOnlyOnItsOwnThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        std::vector<int> closed;
        SlotRing<FakeSlot> ring;
        ring.rebuild(slots(closed, 0, 2));
        std::thread([&] { (void)ring.take_next(); }).join();
      },
      "SlotRing is owned by another thread.*take_next");
}

TEST(PoolGeneration, NeverRepeats) {
  const uint64_t a = next_pool_generation(), b = next_pool_generation();
  EXPECT_GE(a, 1U);
  EXPECT_GT(b, a);
}

}  // namespace
}  // namespace tavrel::video
