#include "stream/link/echo_exchange.hpp"
#include "stream/link/link_report.hpp"
#include "stream/link/link_watch.hpp"
#include "stream/link/rtt_estimator.hpp"
#include "stream/wire/message_codec.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::link {
namespace {

const Instant t0 = Instant{} + 1h;

TEST(RttEstimator, ClassifiesByLossAndHowFarTheRttStandsAboveItsFloor) {
  struct Case {
    float loss;
    uint32_t rtt_ms;
    LinkClass expected;
  };
  for (const Case& row : std::vector<Case>{{0.005F, 125, LinkClass::Clean},
                                           {0.0051F, 125, LinkClass::Congested},
                                           {0.0051F, 124, LinkClass::Lossy},
                                           {0.2F, 0, LinkClass::Lossy}}) {
    RttEstimator estimator;
    // The first verdict is always Unknown, whatever the loss.
    EXPECT_EQ(estimator.sample(0.9F, 100), LinkClass::Unknown);
    EXPECT_EQ(estimator.sample(row.loss, row.rtt_ms), row.expected) << row.loss << " " << row.rtt_ms;
  }
  RttEstimator reset;
  reset.sample(0, 40);
  reset.sample(0, 20);
  reset = RttEstimator{};
  EXPECT_EQ(reset.sample(0, 40), LinkClass::Unknown);
  EXPECT_EQ(reset.floor_ms(), 40u);
  EXPECT_EQ(reset.smoothed_ms(), 40.0F);
  EXPECT_EQ(reset.variation_ms(), 20.0F);
}

TEST(RttEstimator, TheFloorForgetsALowerRttAfterAFullWindow) {
  RttEstimator estimator;
  estimator.sample(0, 10);
  for (int i = 1; i < 50; ++i) estimator.sample(0, 60);
  EXPECT_EQ(estimator.floor_ms(), 10u);  // the window of 50 closed with 10 in it
  for (int i = 0; i < 49; ++i) estimator.sample(0, 60 + i);
  EXPECT_EQ(estimator.floor_ms(), 10u);
  estimator.sample(0, 200);
  EXPECT_EQ(estimator.floor_ms(), 60u);  // the lowest of the last 50, though an earlier window had 10
}

TEST(EchoExchange, KeepsOneInFlightAndForgetsItAfterFiveSeconds) {
  test::CapturedLog log;
  EchoExchange echo;
  EXPECT_EQ(echo.due(t0), 1u);
  echo.sent(1, t0);
  EXPECT_EQ(echo.due(t0 + 250ms), std::nullopt);
  EXPECT_EQ(echo.on_reply(1, t0 + 42ms + 900us), 42u);
  EXPECT_EQ(echo.last_rtt_ms(), 42u);
  EXPECT_EQ(echo.on_reply(1, t0 + 50ms), std::nullopt);  // none in flight

  EXPECT_EQ(echo.due(t0 + 1s), 2u);
  echo.sent(2, t0 + 1s);
  EXPECT_EQ(echo.due(t0 + 5s + 999ms), std::nullopt);
  EXPECT_EQ(echo.due(t0 + 6s), 3u);  // 2 forgotten
  echo.sent(3, t0 + 6s);
  EXPECT_EQ(echo.on_reply(2, t0 + 6s + 10ms), std::nullopt);
  EXPECT_EQ(log.count("stale echo reply token=2 sent_token=3"), 1u) << log.text();
  EXPECT_EQ(echo.due(t0 + 6s + 250ms), 4u);  // the stale reply left none in flight
  EXPECT_EQ(echo.last_rtt_ms(), 42u);
}

TEST(AudioLossWindow, RoundsUpOverTheLastEightReports) {
  AudioLossWindow window;
  for (int i = 0; i < 8; ++i) EXPECT_EQ(window.add(0, 0), 0);
  EXPECT_EQ(window.add(200, 1), 1);  // 1 of 201
  AudioLossWindow lossy;
  EXPECT_EQ(lossy.add(0, 10), 100);
  for (int i = 0; i < 7; ++i) lossy.add(100 * (i + 1), 10);
  EXPECT_EQ(lossy.add(800, 10), 0);  // the lost ten fell out of the window
}

struct Reporting {
  std::shared_ptr<LinkShared> link = std::make_shared<LinkShared>();
  LinkReporter reporter{link, FixedSettings{}, true, true, t0};
};

TEST(LinkReporter, CountsLossOnlyOverAHundredPacketsAndKeepsTheRateOverShortIntervals) {
  Reporting r;
  r.reporter.on_video_packet(125'000, 1000, t0);
  auto first = r.reporter.report({.now = t0 + 250ms, .sample = ConnectionSample{20ms, 99, 99}});
  EXPECT_EQ(first.loss, 0.0F);  // 99 sent, all lost
  EXPECT_EQ(first.received_kbps, 4000u);
  EXPECT_EQ(first.goodput_kbps, 4000u);
  EXPECT_EQ(first.rtt_ms, 20u);
  EXPECT_EQ(first.interval_ms, 250u);
  EXPECT_EQ(first.bytes, 125'000u);
  EXPECT_EQ(r.link->latest().link_class, kNoLinkClass);

  r.reporter.on_video_packet(50'000, 1040, t0 + 260ms);
  auto soon = r.reporter.report({.now = t0 + 290ms, .sample = ConnectionSample{25ms, 109, 299}});
  EXPECT_EQ(soon.received_kbps, 4000u);  // 40 ms: the previous rate, the bytes wait
  EXPECT_FLOAT_EQ(soon.loss, 0.05F);
  auto later = r.reporter.report({.now = t0 + 390ms, .sample = ConnectionSample{25ms, 109, 299}});
  EXPECT_EQ(later.received_kbps, 2857u);  // 50,000 bytes over 140 ms
  EXPECT_EQ(later.loss, 0.0F);
  const LinkStats stats = r.link->latest();
  EXPECT_EQ(stats.rtt_ms, 25u);
  EXPECT_EQ(stats.rtt_floor_ms, 20u);
  EXPECT_EQ(stats.link_class, static_cast<uint8_t>(LinkClass::Clean));
}

TEST(LinkReporter, ReportsTheReceiversBurstsAudioLossAndTheLeastArrivalSkew) {
  Reporting r;
  r.link->store_datagram_counters({.frames = 4, .abandoned = 1, .missing = 6, .expected = 40, .longest_run = 3}, 3);
  r.reporter.on_video_packet(10, 1000, t0);
  r.reporter.on_video_packet(10, 1020, t0 + 50ms);  // 30 ms late against its own clock
  r.reporter.on_video_packet(10, 1100, t0 + 90ms);  // 10 ms early
  auto report = r.reporter.report({.now = t0 + 250ms,
                                   .sample = ConnectionSample{},
                                   .audio = AudioCounts{.stored = 9, .lost = 1, .held_packets = 3},
                                   .decoder_stalls_total = 4});
  ASSERT_TRUE(report.datagram_bursts);
  EXPECT_EQ(report.datagram_bursts->first, 3u);
  EXPECT_EQ(report.datagram_bursts->second, 6u);
  EXPECT_EQ(report.datagram_bursts->third, 40u);
  EXPECT_EQ(report.datagram_bursts->fourth, 1u);
  EXPECT_EQ(report.arrival_skew_ms, -10);
  EXPECT_EQ(report.audio_loss_pct, 10);
  EXPECT_EQ(report.decoder_stalls, 4u);
  EXPECT_EQ(r.link->latest().audio, (AudioLinkStats{.lost = 1, .held_ms = 60, .audio_loss_pct = 10}));

  r.link->store_datagram_counters({.frames = 5, .abandoned = 1, .missing = 8, .expected = 50, .longest_run = 3}, 2);
  auto next = r.reporter.report({.now = t0 + 500ms, .decoder_stalls_total = 4});
  EXPECT_EQ(next.datagram_bursts->first, 2u);
  EXPECT_EQ(next.datagram_bursts->second, 2u);
  EXPECT_EQ(next.datagram_bursts->third, 10u);
  EXPECT_EQ(next.datagram_bursts->fourth, 0u);
  EXPECT_EQ(next.arrival_skew_ms, std::nullopt);  // no video since
  EXPECT_EQ(next.decoder_stalls, 0u);
  // Without a connection to read, the fixed settings stand in.
  EXPECT_EQ(next.goodput_kbps, 50'000u);
  EXPECT_EQ(next.rtt_ms, 20u);
}

TEST(LinkReporter, TheReportsBytesAreTheHostsLayout) {
  const wire::LinkReport report{.loss = 0.25F,
                                .goodput_kbps = 1,
                                .received_kbps = 2,
                                .rtt_ms = 3,
                                .arrival_skew_ms = -4,
                                .datagram_bursts = wire::BurstReport{5, 6, 7, 8},
                                .audio_loss_pct = 9,
                                .decoder_stalls = 10,
                                .bytes = 11,
                                .interval_ms = 12};
  const Bytes expected = {
      1, 0,  0,    0,                                                         // variant 1
      0, 0,  0x80, 0x3e,                                                      // 0.25 as a little-endian float
      1, 0,  0,    0,    2, 0,  0, 0, 3, 0, 0, 0, 1, 0xfc, 0xff, 0xff, 0xff,  // present, -4
      1, 5,  0,    0,    0, 6,  0, 0, 0, 7, 0, 0, 0, 8,    0,    0,    0,
      9, 10, 0,    0,    0, 11, 0, 0, 0, 0, 0, 0, 0, 12,   0,    0,    0,
  };
  EXPECT_EQ(wire::encode_client_message(report), expected);
}

}  // namespace
}  // namespace tavrel::link
