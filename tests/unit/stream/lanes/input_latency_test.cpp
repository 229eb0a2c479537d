#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "stream/lanes/input_latency.hpp"

namespace tavrel::lanes {
namespace {

using std::chrono::microseconds;

// Written: an event whose frame ends at `offset`, taken `at_us` into the case. Departed: the stream's departure as
// the lane reads it. Restart: the lane moves to a new stream.
struct Step {
  enum Kind { Written, Departed, Restart } kind;
  uint64_t offset = 0;
  int64_t at_us = 0;
};

struct Case {
  std::string_view name;
  uint32_t events;  // per report
  std::vector<Step> steps;
  uint32_t p50_us;  // of the one report the case gives
  uint32_t p99_us;
};

TEST(InputLatencyWatch, EachEventCountsFromItsMessageToTheFirstPacketThatCarriedItsEnd) {
  const std::vector<Case> cases = {
      {"its bytes leave in one packet", 1, {{Step::Written, 13, 0}, {Step::Departed, 13, 300}}, 300, 300},
      {"its bytes leave across two packets",
       1,
       {{Step::Written, 2000, 0}, {Step::Departed, 1200, 200}, {Step::Departed, 2000, 500}},
       500,
       500},
      {"a lost packet sent again later does not count",
       2,
       {{Step::Written, 13, 0},
        {Step::Departed, 13, 400},
        {Step::Departed, 13, 9000},
        {Step::Written, 26, 10'000},
        {Step::Departed, 26, 10'100}},
       100,
       400},
      {"an event written before the last one's bytes were acknowledged",
       2,
       {{Step::Written, 13, 0}, {Step::Written, 26, 1000}, {Step::Departed, 13, 200}, {Step::Departed, 26, 1300}},
       200,
       300},
      {"two events that leave in one packet",
       2,
       {{Step::Written, 13, 0}, {Step::Written, 26, 1000}, {Step::Departed, 26, 1500}},
       500,
       1500},
      {"what a stream given up had not sent is not measured",
       1,
       {{Step::Written, 13, 0}, {Step::Restart}, {Step::Written, 14, 5000}, {Step::Departed, 14, 5200}},
       200,
       200},
      {"a clock that steps back counts as no wait", 1, {{Step::Written, 13, 1000}, {Step::Departed, 13, 400}}, 0, 0},
  };
  const Instant start = Clock::now();
  for (const Case& c : cases) {
    InputLatencyWatch watch(c.events);
    std::vector<InputLatencyReport> reports;
    for (const Step& step : c.steps) {
      const Instant at = start + microseconds(step.at_us);
      if (step.kind == Step::Written) watch.on_written(step.offset, at);
      if (step.kind == Step::Restart) watch.restart();
      if (step.kind != Step::Departed) continue;
      if (auto report = watch.on_departed({.offset = step.offset, .at = at})) reports.push_back(*report);
    }
    ASSERT_EQ(reports.size(), 1u) << c.name;
    EXPECT_EQ(reports[0].p50_us, c.p50_us) << c.name;
    EXPECT_EQ(reports[0].p99_us, c.p99_us) << c.name;
    EXPECT_EQ(reports[0].events, c.events) << c.name;
  }
}

TEST(InputLatencyWatch, ReportsTheMedianAndTheNinetyNinthPercentileOfEachRound) {
  InputLatencyWatch watch;
  const Instant start = Clock::now();
  std::vector<InputLatencyReport> reports;
  // Two rounds: 1 to 200 us, then 1001 to 1200 us, each event leaving on its own.
  for (uint64_t i = 0; i < 2 * InputLatencyWatch::kEvents; ++i) {
    const Instant taken = start + std::chrono::milliseconds(i);
    const int64_t waited_us = static_cast<int64_t>(i % InputLatencyWatch::kEvents) + 1 + (i >= 200 ? 1000 : 0);
    watch.on_written(i + 1, taken);
    if (auto report = watch.on_departed({.offset = i + 1, .at = taken + microseconds(waited_us)})) {
      reports.push_back(*report);
    }
  }
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].p50_us, 100u);
  EXPECT_EQ(reports[0].p99_us, 198u);
  EXPECT_EQ(reports[1].p50_us, 1100u);
  EXPECT_EQ(reports[1].p99_us, 1198u);
}

}  // namespace
}  // namespace tavrel::lanes
