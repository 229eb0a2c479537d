#include <gtest/gtest.h>

#include "transport/quic/burst_policy.hpp"

namespace tavrel::quic {
namespace {

using Next = BurstPolicy::Next;
using Start = BurstPolicy::Start;

const Instant t0 = Instant{} + std::chrono::hours(1);

// A burst ends at 64 packets, or once a quarter of a millisecond has passed while a more urgent writer waits.
TEST(BurstPolicy, ABurstEndsAtItsCountOrAfterItsSpanWhileAMoreUrgentWriterWaits) {
  struct Row {
    Duration per_packet;
    bool urgent_waiting;
    size_t packets;  // the packet after which the burst ends
    Next end;
  };
  const Row rows[] = {
      {1us, false, 64, Next::Full},
      {1ms, false, 64, Next::Full},  // slow packets with nothing waiting: only the count ends it
      {1us, true, 64, Next::Full},   // 64 us: the span never passes
      {100us, true, 3, Next::Yield},
      {125us, true, 2, Next::Yield},  // the span passes exactly
      {4us, true, 63, Next::Yield},
      {3'907ns, true, 64, Next::Yield},  // span and count at the same packet: the thread is given up
  };
  BurstPolicy policy;  // one for all rows: each burst counts afresh
  Instant now = t0;
  for (const Row& row : rows) {
    ASSERT_EQ(policy.start(now, false), Start::Begin);
    const Instant began = now;
    size_t packets = 0;
    Next next = Next::More;
    while (next == Next::More && packets < 100) {
      ++packets;
      next = policy.after_packet(began + row.per_packet * packets, [&] { return row.urgent_waiting; });
    }
    EXPECT_EQ(packets, row.packets) << row.per_packet.count() << " ns a packet, urgent " << row.urgent_waiting;
    EXPECT_EQ(next, row.end) << row.per_packet.count() << " ns a packet, urgent " << row.urgent_waiting;
    now = began + row.per_packet * packets;
  }
}

// While a more urgent writer waits, flushes send nothing for up to a quarter of a millisecond after the first that
// gave way, then one burst goes; the wait counts afresh once the writer has nothing waiting or a burst went.
TEST(BurstPolicy, AFlushGivesAMoreUrgentWriterTheThreadForUpToItsSpan) {
  struct Step {
    Duration at;
    bool urgent_waiting;
    Start start;
  };
  const Step steps[] = {
      {0us, false, Start::Begin},    {0us, true, Start::GiveWay},   {249us, true, Start::GiveWay},
      {250us, true, Start::Begin},   {251us, true, Start::GiveWay}, {400us, false, Start::Begin},
      {500us, true, Start::GiveWay}, {749us, true, Start::GiveWay}, {750us, true, Start::Begin},
  };
  BurstPolicy policy;
  for (const Step& step : steps) {
    EXPECT_EQ(policy.start(t0 + step.at, step.urgent_waiting), step.start)
        << whole_us(step.at) << " us, urgent " << step.urgent_waiting;
  }
  // The burst that began at 750 us has its own span, whatever the waiting before it.
  EXPECT_EQ(policy.after_packet(t0 + 999us, [] { return true; }), Next::More);
  EXPECT_EQ(policy.after_packet(t0 + 1'000us, [] { return true; }), Next::Yield);
}

}  // namespace
}  // namespace tavrel::quic
