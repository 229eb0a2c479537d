#include <gmock/gmock.h>

#include "transport/quic/bounded.hpp"
#include "transport/quic/copa.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/quic/settings_lookup.hpp"

namespace tavrel::quic {
namespace {

using test::settings_of;

const Instant kStart = Instant() + 1000s;

TEST(Copa, WindowsFollowTheMtu) {
  CopaController copa(1200, 0.04);
  EXPECT_EQ(copa.window(0), 96'000u);
  EXPECT_EQ(copa.min_window(), 4'800u);
  copa.on_mtu(1452);
  EXPECT_EQ(copa.min_window(), 5'808u);
  EXPECT_EQ(copa.window(0), 96'000u) << "a larger MTU never lowers the window";
}

// Acknowledgements of one round with the given RTT samples, then the round's end.
void ack_round(CopaController& copa, Instant& now, Duration rtt, int packets, bool app_limited = false) {
  static uint64_t number = 0;
  for (int i = 0; i < packets; ++i) copa.on_sent(now, 1200, ++number);
  for (int i = 0; i < packets; ++i) {
    now += 1ms;
    copa.on_acked(now, now - rtt, 1200, app_limited, {.smoothed = rtt, .latest = rtt, .min = rtt});
  }
  copa.on_ack_batch(now, 0, app_limited, number);
}

TEST(Copa, GrowsInSlowStartWithoutQueueingAndIgnoresAppLimitedAcks) {
  CopaController copa(1200, 0.04);
  Instant now = kStart;
  ack_round(copa, now, 20ms, 10);
  EXPECT_EQ(copa.window(0), 96'000u + 10 * 1200) << "equal standing and minimum RTTs always increase";
  EXPECT_TRUE(copa.in_slow_start());
  ack_round(copa, now, 20ms, 10, true);
  EXPECT_EQ(copa.window(0), 108'000u) << "application-limited acknowledgements leave the window alone";
}

TEST(Copa, ALossyRoundDoublesDeltaUntilACleanOne) {
  CopaController copa(1200, 0.04);
  Instant now = kStart;
  ack_round(copa, now, 20ms, 9);
  copa.on_congestion(now, now, false, 1200);  // one of ten lost: 10%
  copa.on_ack_batch(now, 0, false, 1'000'000);
  std::vector<double> deltas;
  for (int i = 0; i < 5; ++i) {
    now += 1ms;
    copa.on_acked(now, now - 20ms, 1200, false, {.smoothed = 20ms, .latest = 20ms, .min = 20ms});
    deltas.push_back(copa.delta());
  }
  EXPECT_THAT(deltas, testing::ElementsAre(0.08, 0.16, 0.32, 0.5, 0.5));

  for (int i = 0; i < 10; ++i) copa.on_sent(now, 1200, 2'000'000 + i);
  for (int i = 0; i < 9; ++i) {
    now += 1ms;
    copa.on_acked(now, now - 20ms, 1200, false, {.smoothed = 20ms, .latest = 20ms, .min = 20ms});
  }
  copa.on_ack_batch(now, 0, false, 3'000'000);  // a round with 9 acked of ~9.x: under 10% lost
  now += 1ms;
  copa.on_acked(now, now - 20ms, 1200, false, {.smoothed = 20ms, .latest = 20ms, .min = 20ms});
  EXPECT_EQ(copa.delta(), 0.04);
}

TEST(Copa, PersistentCongestionResetsToTheMinimum) {
  CopaController copa(1200, 0.04);
  copa.on_congestion(kStart, kStart, true, 0);
  EXPECT_EQ(copa.window(0), 4'800u);
  EXPECT_FALSE(copa.in_slow_start());
  EXPECT_EQ(copa.velocity(), 1u);
}

TEST(Copa, QueueingEndsSlowStartAndShrinksTheWindow) {
  CopaController copa(1200, 0.04);
  Instant now = kStart;
  ack_round(copa, now, 10ms, 5);  // the minimum RTT
  // The standing RTT is the least of two half-RTT windows: it takes two windows of queueing to show.
  now += 1s;
  ack_round(copa, now, 200ms, 5);
  EXPECT_TRUE(copa.in_slow_start());
  const uint64_t before = copa.window(0);
  now += 1s;
  ack_round(copa, now, 200ms, 5);  // a standing queue of 190 ms: far above the target rate
  EXPECT_FALSE(copa.in_slow_start());
  EXPECT_LT(copa.window(0), before);
}

TEST(CongestionSettings, ReadersFallBackOnUnusableValues) {
  const struct {
    const char* value;
    double bounded;
    double forwarder;
  } multiples[] = {{"0.5", 4.0, 2.0}, {"3", 3.0, 3.0}, {"inf", 4.0, 2.0}, {"x", 4.0, 2.0}, {" 1.5 ", 1.5, 1.5}};
  for (const auto& row : multiples) {
    const auto settings = settings_of({{"TAVREL_CC_BDP_MULTIPLE", row.value}});
    EXPECT_EQ(bounded::bounded_settings(settings).bdp_multiple, row.bounded) << row.value;
    EXPECT_EQ(bounded::forwarder_settings(settings).bdp_multiple, row.forwarder) << row.value;
  }
  for (const auto& [value, queue] :
       std::vector<std::pair<const char*, uint64_t>>{{"0", 250}, {"-5", 250}, {"letters", 250}, {"+100", 100}}) {
    EXPECT_EQ(bounded::bounded_settings(settings_of({{"TAVREL_CC_TARGET_QUEUE_MS", value}})).target_queue_ms, queue)
        << value;
  }
  for (const char* value : {"-1", "0", "inf", "nan"}) {
    EXPECT_EQ(settings_of({{"TAVREL_CC_COPA_DELTA", value}}).copa_delta, 0.04) << value;
  }
  const auto forwarder = bounded::forwarder_settings(settings_of({}));
  EXPECT_EQ(forwarder.floor_rate, 5'000'000.0);
  EXPECT_EQ(forwarder.target_queue_ms, 250u);
  EXPECT_FALSE(bounded::bounded_settings(settings_of({})).floor_rate);
}

// Acknowledges `bytes` spread over one 200 ms interval.
void ack_interval(bounded::BoundedController& controller, Instant& now, uint64_t bytes, bool app_limited,
                  Duration min_rtt) {
  const RttEstimate rtt{.smoothed = min_rtt, .latest = min_rtt, .min = min_rtt};
  controller.on_acked(now + 100ms, now, bytes / 2, app_limited, rtt);
  now += 200ms;
  controller.on_acked(now, now - min_rtt, bytes - bytes / 2, app_limited, rtt);
}

TEST(Bounded, TheRateRisesByHalfAndFallsByAnEighth) {
  bounded::BoundedController controller(bounded::bounded_settings(settings_of({})), kStart, 1200);
  Instant now = kStart;
  EXPECT_EQ(controller.window(240'000), 240'000u) << "no cap before a rate and a minimum RTT";
  ack_interval(controller, now, 200'000, false, 50ms);
  EXPECT_DOUBLE_EQ(controller.rate(), 1'000'000);
  ack_interval(controller, now, 400'000, false, 50ms);
  EXPECT_DOUBLE_EQ(controller.rate(), 1'500'000);
  ack_interval(controller, now, 100'000, false, 50ms);
  EXPECT_DOUBLE_EQ(controller.rate(), 0.875 * 1'500'000 + 0.125 * 500'000);
  ack_interval(controller, now, 100'000, true, 50ms);
  EXPECT_DOUBLE_EQ(controller.rate(), 0.875 * 1'500'000 + 0.125 * 500'000) << "mostly app-limited: no sample";
}

TEST(Bounded, TheWindowIsCappedByTheRateTimesTheMinimumRtt) {
  bounded::BoundedController sender(bounded::bounded_settings(settings_of({})), kStart, 1200);
  Instant now = kStart;
  ack_interval(sender, now, 2'000'000, false, 100ms);  // 10 MB/s
  // 4 x 10 MB/s x 0.1 s = 4,000,000; 250 ms of 10 MB/s = 2,500,000 is below it.
  EXPECT_EQ(sender.cap()->cap, 4'000'000u);
  EXPECT_EQ(sender.window(10'000'000), 4'000'000u);
  EXPECT_EQ(sender.window(300'000), 300'000u) << "never above the inner BBR's";

  bounded::BoundedController forwarder(bounded::forwarder_settings(settings_of({})), kStart, 1500);
  now = kStart;
  ack_interval(forwarder, now, 2'000, true, 1ms);  // a trickle, app-limited: a forwarder samples anyway
  // 2 x 10 kB/s x 1 ms is tiny; 1 ms of 5 MB/s = 5,000; the floor for MTU 1,500 is 14,720.
  EXPECT_EQ(forwarder.cap()->floor, 14'720u);
  EXPECT_EQ(forwarder.window(240'000), 14'720u);

  bounded::BoundedController small_mtu(bounded::forwarder_settings(settings_of({})), kStart, 1200);
  now = kStart;
  ack_interval(small_mtu, now, 2'000, true, 1ms);
  EXPECT_EQ(small_mtu.cap()->floor, 12'000u) << "10 x 1,200 is below 14,720";
}

TEST(Bounded, LogsTheCapAtMostOnceASecond) {
  test::CapturedLog log;
  bounded::BoundedController sender(bounded::bounded_settings(settings_of({})), kStart, 1200);
  Instant now = kStart;
  for (int i = 0; i < 10; ++i) {
    ack_interval(sender, now, 200'000, false, 20ms);
    (void)sender.window(500'000);
  }
  EXPECT_EQ(log.count("cc: the window cap"), 2u) << log.text();
  EXPECT_THAT(log.text(), testing::HasSubstr("cc_mode=sender"));
}

}  // namespace
}  // namespace tavrel::quic
