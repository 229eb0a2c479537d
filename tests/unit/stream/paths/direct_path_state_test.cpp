#include "stream/paths/direct_path_state.hpp"

namespace tavrel::paths {
namespace {

TEST(DirectPathState, RelayRoundTripsAndRetries) {
  DirectPathState state;
  for (uint32_t sample : {40, 10, 30, 20}) state.add_relay_rtt(sample);
  EXPECT_EQ(state.typical_relay_rtt(), 30u);
  DirectPathState one;
  one.add_relay_rtt(7);
  EXPECT_EQ(one.typical_relay_rtt(), 7u);
  for (uint32_t i = 0; i < 33; ++i) one.add_relay_rtt(100 + i);
  EXPECT_EQ(one.relayed_rtts.size(), 32u);
  EXPECT_EQ(one.relayed_rtts.front(), 101u);

  DirectPathState path(200'000);
  path.schedule_retry(SessionMs(5));  // no move yet
  EXPECT_EQ(path.retry_at, std::nullopt);
  path.note_move(SessionMs(10));
  path.note_move(SessionMs(20));  // already there
  EXPECT_EQ(path.moves, 1u);
  EXPECT_EQ(path.last_move, SessionMs(10));
  path.fallbacks = 1;
  path.schedule_retry(SessionMs(1000));
  EXPECT_EQ(path.retry_delay_ms, 300'000u);
  EXPECT_EQ(path.retry_at, SessionMs(301'000));
}

TEST(DirectPathState, OnlyAZeroKeepsMediaOffTheDirectPath) {
  const std::pair<std::optional<std::string_view>, bool> cases[] = {
      {" 0 ", false}, {"0", false}, {"00", true}, {"false", true}, {"", true}, {std::nullopt, true}};
  for (const auto& [setting, enabled] : cases) EXPECT_EQ(p2p_media_enabled(setting), enabled) << setting.value_or("-");
}

}  // namespace
}  // namespace tavrel::paths
