#include <gtest/gtest.h>

#include "stream/paths/path_choice.hpp"

namespace tavrel::paths {
namespace {

TEST(PathChoice, TheDirectPathMustBeNoSlowerThanTheRelayByMoreThanAFifth) {
  struct Row {
    uint32_t direct;
    std::optional<uint32_t> typical;
    bool enabled;
    bool move;
    std::optional<uint32_t> allowance;
  };
  const Row rows[] = {
      {48, 40, true, true, 8},
      {49, 40, true, false, 8},
      {25, 20, true, true, 5},
      {26, 20, true, false, 5},
      {9'000, std::nullopt, true, true, std::nullopt},
      {1, 40, false, false, 8},
      {4'000'000'000u, 4'000'000'000u, true, true, 42'949'672},
  };
  for (const Row& row : rows) {
    PathChoice choice;
    if (row.typical) choice.echo_rtt(*row.typical);
    const MoveVerdict verdict = choice.decide(row.direct, row.enabled);
    EXPECT_EQ(verdict.move, row.move) << row.direct;
    EXPECT_EQ(verdict.allowance_ms, row.allowance) << row.direct;
  }
}

TEST(PathChoice, MediaAlreadyOnTheDirectPathDoesNotMoveAgain) {
  PathChoice choice;
  choice.moved(SessionMs(1'000));
  EXPECT_FALSE(choice.decide(1, true).move);
}

TEST(PathChoice, OnlyRoundTripsTakenOnTheRelayMakeItsTypicalOne) {
  PathChoice choice;
  for (const uint32_t rtt : {10, 30, 50, 70}) choice.echo_rtt(rtt);
  EXPECT_EQ(choice.decide(60, true).relayed_typical_rtt_ms, 50u);
  choice.moved(SessionMs(1'000));
  for (int i = 0; i < 40; ++i) choice.echo_rtt(1);  // measured on the direct path
  choice.fell_back(SessionMs(2'000));
  EXPECT_EQ(choice.decide(60, true).relayed_typical_rtt_ms, 50u);
}

TEST(PathChoice, ThreeSecondsOfSilenceOrAClosedConnectionLeaveTheDirectPath) {
  PathChoice choice;
  choice.moved(SessionMs(1'000));
  EXPECT_FALSE(choice.check_direct({.datagrams_received = 5}, SessionMs(1'000)));
  EXPECT_FALSE(choice.check_direct({.datagrams_received = 5}, SessionMs(3'999)));
  EXPECT_FALSE(choice.check_direct({.datagrams_received = 6}, SessionMs(4'000)));  // it grew: the clock starts again
  EXPECT_FALSE(choice.check_direct({.datagrams_received = 6}, SessionMs(6'999)));
  EXPECT_EQ(choice.check_direct({.datagrams_received = 6}, SessionMs(7'000)),
            "nothing arrived on the direct path for 3000 ms");
  EXPECT_EQ(choice.check_direct({.datagrams_received = 7, .close_reason = "idle"}, SessionMs(7'100)),
            "the direct connection closed: idle");
}

TEST(PathChoice, ADirectConnectionTheMediaIsNotOnIsOnlyWatched) {
  PathChoice choice;
  EXPECT_FALSE(choice.check_direct({.datagrams_received = 0}, SessionMs(0)));
  EXPECT_FALSE(choice.check_direct({.datagrams_received = 0, .close_reason = "gone"}, SessionMs(60'000)));
}

TEST(PathChoice, RedialsAfterAFallbackBackOffToFiveMinutesAndAMoveRestoresTheDelay) {
  PathChoice choice;
  choice.attempt_failed(SessionMs(0));  // never moved: nothing is scheduled
  EXPECT_FALSE(choice.take_redial(SessionMs(1'000'000)));

  choice.moved(SessionMs(1'000));
  choice.fell_back(SessionMs(11'000));
  EXPECT_EQ(choice.state().direct_total_ms, 10'000u);
  EXPECT_FALSE(choice.on_direct_path());
  EXPECT_FALSE(choice.take_redial(SessionMs(25'999)));
  EXPECT_TRUE(choice.take_redial(SessionMs(26'000)));
  EXPECT_FALSE(choice.take_redial(SessionMs(26'000))) << "taken once";

  SessionMs now(26'000);
  std::vector<uint64_t> delays;
  for (int i = 0; i < 7; ++i) {
    choice.attempt_failed(now);
    const SessionMs at = *choice.state().retry_at;
    delays.push_back(at.ms_since(now));
    EXPECT_TRUE(choice.take_redial(at));
    now = at;
  }
  EXPECT_EQ(delays, (std::vector<uint64_t>{30'000, 60'000, 120'000, 240'000, 300'000, 300'000, 300'000}));

  choice.moved(now);
  choice.fell_back(now.plus_ms(500));
  EXPECT_EQ(*choice.state().retry_at, now.plus_ms(500 + 15'000));
  EXPECT_EQ(choice.state().fallbacks, 2u);
}

}  // namespace
}  // namespace tavrel::paths
