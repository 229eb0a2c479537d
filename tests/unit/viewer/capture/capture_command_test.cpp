#include <asio/experimental/awaitable_operators.hpp>
#include <gmock/gmock.h>

#include "unit/support/surroundings.hpp"
#include "unit/transport/async/run_task.hpp"
#include "viewer/capture/capture_command.hpp"

namespace tavrel::capture {
namespace {

TEST(PointAt, TakesAMonitorIdAndIgnoresTheRest) {
  const std::pair<std::optional<std::string_view>, std::optional<uint16_t>> cases[] = {
      {"+1", 1},
      {" 2 ", 2},
      {"0", 0},
      {"65535", 65'535},
      {"065535", 65'535},
      {"65536", std::nullopt},
      {"-1", std::nullopt},
      {"1x", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_point_at(text), expected) << text.value_or("unset");
}

// Each of the command's settings lands in its own field; a blank TAVREL_ZEROCOPY asks for nothing.
TEST(CaptureSettings, TakesTheCommandsOwnSettings) {
  const CaptureSettings unset = CaptureSettings::of(env::Settings::of({}));
  EXPECT_EQ(unset.point_at, std::nullopt);
  EXPECT_EQ(unset.burst, 0U);
  EXPECT_FALSE(unset.zero_copy_asked);
  const CaptureSettings set = CaptureSettings::of(env::Settings::of(
      {{"TAVREL_CAPTURE_POINT_AT", " 2 "}, {"TAVREL_CAPTURE_FRAMES", "3"}, {"TAVREL_ZEROCOPY", "0"}}));
  EXPECT_EQ(set.point_at, 2);
  EXPECT_EQ(set.burst, 3U);
  EXPECT_TRUE(set.zero_copy_asked);
  EXPECT_FALSE(CaptureSettings::of(env::Settings::of({{"TAVREL_ZEROCOPY", " "}})).zero_copy_asked);
}

TEST(CapturePointerTask, PointsUntilTheSessionLetsGo) {
  auto [sender, receiver] = make_channel<wire::TakenInput>(16);
  std::optional<Receiver<wire::TakenInput>> held(std::move(receiver));
  std::vector<wire::InputEvent> seen;
  const auto watch = [&]() -> Task<void> {
    for (int i = 0; i < 2; ++i) {
      if (auto taken = co_await held->receive()) seen.push_back(taken->event);
    }
    held.reset();  // the session has ended
  };
  using namespace asio::experimental::awaitable_operators;
  test::run_task([&]() -> Task<void> { co_await (capture_pointer_task(std::move(sender), 3) && watch()); }());
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& event : seen) {
    const auto* pointer = std::get_if<wire::PointerMoved>(&event);
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->x, 30'000);
    EXPECT_EQ(pointer->y, 30'000);
    EXPECT_EQ(pointer->monitor, 3);
  }
}

TEST(CaptureResult, ListsTheSavedMonitorsInOrder) {
  video::CaptureSink sink(nullptr);
  EXPECT_EQ(test::outcome(capture_result(sink)), "connected but captured no frame - did the host stream?");
  sink.zero_copy = true;
  EXPECT_EQ(test::outcome(capture_result(sink)),
            "the zero-copy path has no CPU pixels to save; re-run with TAVREL_ZEROCOPY=0");

  sink.saved = true;
  sink.saved_list.set({{2, "shot.m2.png"}, {0, "shot.png"}, {1, "shot.m1.png"}});
  EXPECT_THAT(capture_result(sink).value(),
              testing::ElementsAre("saved monitor 0 to shot.png", "saved monitor 1 to shot.m1.png",
                                   "saved monitor 2 to shot.m2.png", "captured 3 monitor(s)"));
}

TEST(OutcomeLine, OneTextPerEnd) {
  using Kind = RaceOutcome::Kind;
  EXPECT_EQ(outcome_line({Kind::Captured, ""}), "frames captured; closing");
  EXPECT_EQ(outcome_line({Kind::TimedOut, ""}), "media client window elapsed without a frame");
  EXPECT_EQ(outcome_line({Kind::SessionFailed, "relay connect failed: bad token"}),
            "media client error: relay connect failed: bad token");
  EXPECT_EQ(outcome_line({Kind::SessionEnded, "42"}), "media client ended: packets_ok=42");
}

TEST(CaptureOptions, NoWindowAndNoHdr) {
  prefs::ViewerPrefs preferences;
  auto options = capture_options(preferences, false);
  EXPECT_FALSE(options.initial_size || options.render_size || options.max_fps);
  EXPECT_EQ(options.audio_format, (media::AudioFormat{.max_kbps = 128, .channels = 2}));
  EXPECT_EQ(options.max_monitors, 1);
  EXPECT_TRUE(options.full_resolution);
  EXPECT_FALSE(options.ten_bit || options.hdr10 || options.chroma_444 || options.reduce_colour);

  preferences.set_flag(prefs::Switch::TenBit, true);  // no surface to check: the wish alone
  preferences.set_audio_quality_flag(0);
  ASSERT_FALSE(preferences.set_max_monitors_flag(4));
  options = capture_options(preferences, true);
  EXPECT_TRUE(options.ten_bit && options.chroma_444);
  EXPECT_EQ(options.audio_format->max_kbps, 48u);
  EXPECT_EQ(options.max_monitors, 4);
}

}  // namespace
}  // namespace tavrel::capture
