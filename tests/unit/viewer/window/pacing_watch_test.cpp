#include <gtest/gtest.h>

#include <functional>

#include "viewer/window/pacing_watch.hpp"

namespace tavrel::window {
namespace {

// A first picture at `at`, then one report's worth of intervals, the i-th as `interval` gives it.
std::optional<PacingReport> run_report(PacingWatch& watch, Instant& at, uint32_t fps,
                                       const std::function<Duration(uint32_t)>& interval) {
  EXPECT_FALSE(watch.on_present(at, fps, 0));
  std::optional<PacingReport> report;
  for (uint32_t i = 0; i < PacingWatch::kPictures; ++i) {
    EXPECT_FALSE(report) << i;
    report = watch.on_present(at += interval(i), fps, 0);
  }
  return report;
}

// The spread is each interval's distance from 1 s / fps, 16,666.7 us at 60: a steady 16,667 us lies 0.3 us off, a
// steady 20,000 us 3,333.3 us off however steady it is, and 25,000 us 8,333.3 us off. Of 1800 distances, the 99th
// percentile is the 1782nd smallest: 18 late intervals lie beyond it, 19 reach it.
TEST(PacingWatch, TheSpreadIsTheDistanceFromTheSessionsFrameInterval) {
  struct Case {
    const char* name;
    uint32_t fps;
    std::function<Duration(uint32_t)> interval;
    uint32_t p50_us;
    uint32_t spread_p99_us;
  };
  const Case cases[] = {
      {"steady at the rate", 60, [](uint32_t) { return 16667us; }, 16667, 0},
      {"steady at 50 a second", 60, [](uint32_t) { return 20000us; }, 20000, 3333},
      {"19 late", 60, [](uint32_t i) { return i % 90 == 5 && i / 90 < 19 ? 25000us : 16667us; }, 16667, 8333},
      {"18 late", 60, [](uint32_t i) { return i % 90 == 5 && i / 90 < 18 ? 25000us : 16667us; }, 16667, 0},
      {"twice as fast as 30", 30, [](uint32_t) { return 16667us; }, 16667, 16666},  // 1 s / 30 = 33,333.3 us
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    PacingWatch watch;
    Instant at{};
    const auto report = run_report(watch, at, each.fps, each.interval);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->fps, each.fps);
    EXPECT_EQ(report->interval_p50_us, each.p50_us);
    EXPECT_EQ(report->spread_p99_us, each.spread_p99_us);
    EXPECT_EQ(report->pictures, PacingWatch::kPictures);
  }
}

// A report counts the pictures not shown from its first present to its last; a new rate starts it afresh, and with
// no rate known there is none.
TEST(PacingWatch, CountsWhatWasNotShownInItsStretchAndKeepsToOneRate) {
  PacingWatch watch;
  Instant at{};
  EXPECT_FALSE(watch.on_present(at, 60, 3)) << "what went before the first picture is not its report's";
  for (uint32_t i = 0; i < 1000; ++i) EXPECT_FALSE(watch.on_present(at += 16667us, 60, 3 + i / 500));
  EXPECT_FALSE(watch.on_present(at += 33333us, 30, 5)) << "the first picture at a new rate starts the count";
  std::optional<PacingReport> report;
  for (uint32_t i = 0; i < PacingWatch::kPictures; ++i) {
    ASSERT_FALSE(report) << i;
    report = watch.on_present(at += 33333us, 30, i < 100 ? 5 : 9);
  }
  ASSERT_TRUE(report);
  EXPECT_EQ(report->fps, 30u);
  EXPECT_EQ(report->spread_p99_us, 0u);
  EXPECT_EQ(report->not_shown, 4u);

  PacingWatch unknown;
  for (uint32_t i = 0; i <= PacingWatch::kPictures; ++i) EXPECT_FALSE(unknown.on_present(at += 16667us, 0, 0));
}

TEST(PacingWatch, TheSessionRunsAtTheLowestOfTheAskedCapTheMonitorsRateAndTheWindowsCap) {
  const auto layout = [](std::optional<uint32_t> asked, uint32_t refresh_hz) {
    return sinks::MonitorLayout{.monitors = {{.monitor_id = 0, .refresh_hz = refresh_hz}, {.monitor_id = 1}},
                                .asked_fps = asked};
  };
  struct Case {
    sinks::MonitorLayout layout;
    uint16_t monitor;
    std::optional<uint32_t> window_cap;
    std::optional<uint32_t> rate;
  };
  const std::optional<uint32_t> none;
  const Case cases[] = {
      {layout(60, 60), 0, none, 60},    {layout(30, 60), 0, none, 30}, {layout(120, 60), 0, none, 60},
      {layout(none, 60), 0, none, 60},  {layout(60, 0), 0, none, 60},  // the host gave no rate
      {layout(60, 30), 1, none, 60},                                   // nor for this one
      {layout(60, 30), 7, none, 60},                                   // a monitor it did not list
      {layout(none, 0), 0, none, none}, {layout(60, 60), 0, 1, 1},     // slowed while another window has the keyboard
      {layout(none, 0), 0, 1, 1},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(testing::Message() << each.layout.asked_fps.value_or(0) << " asked, monitor " << each.monitor
                                    << ", window cap " << each.window_cap.value_or(0));
    EXPECT_EQ(session_rate(each.layout, each.monitor, each.window_cap), each.rate);
  }
}

}  // namespace
}  // namespace tavrel::window
