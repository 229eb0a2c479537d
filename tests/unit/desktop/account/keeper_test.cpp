#include "desktop/account/keeper.hpp"
#include "unit/desktop/account/scripted_portal.hpp"

namespace tavrel::account::test {
namespace {

using std::chrono::milliseconds;

Session lasting(uint64_t lifetime_ms, std::optional<uint64_t> sign_in_ends_after_ms = std::nullopt) {
  Session session = session_of("ann");
  session.expires_at_unix_ms = kStart.plus_ms(lifetime_ms);
  if (sign_in_ends_after_ms) session.sign_in_ends_at_unix_ms = kStart.plus_ms(*sign_in_ends_after_ms);
  return session;
}

// Runs the keeper on this thread to its end, its waits passing at once.
struct KeeperRun {
  explicit KeeperRun(Session session) {
    portal.clock = &clock;
    auto [sender, receiver] = Channel<KeeperEvent>::open();
    events_ = std::move(receiver);
    keep_renewed(portal, std::move(session), {}, clock, stop.get_token(), sender, [this] { ++wakes; });
    while (auto event = events_.try_receive()) events.push_back(*std::move(event));
  }

  ScriptedPortal portal;
  ManualClock clock{true};
  std::stop_source stop;
  int wakes = 0;
  std::vector<KeeperEvent> events;
  Channel<KeeperEvent>::Receiver events_;
};

TEST(Keeper, RenewsHalfWayButNotBeforeThirtySeconds) {
  const struct {
    uint64_t lifetime_ms;
    uint64_t renewed_after_ms;
  } rows[] = {{3'600'000, 1'800'000}, {40'000, 30'000}, {20'000, 30'000}};
  for (const auto& row : rows) {
    const RenewTarget target = renew_at(lasting(row.lifetime_ms), 30s);
    EXPECT_FALSE(target.runs_out);
    EXPECT_EQ(target.at_unix_ms, kStart.plus_ms(row.renewed_after_ms)) << row.lifetime_ms;
  }
  const RenewTarget last = renew_at(lasting(60'000, 60'000), 30s);
  EXPECT_TRUE(last.runs_out);
  EXPECT_EQ(last.at_unix_ms, kStart.plus_ms(60'000));
}

TEST(Keeper, RetriesWithGrowingPausesUntilTheTokenRunsOut) {
  const test::CapturedLog log;
  KeeperRun run(lasting(600'000));
  // Half-way at 300 s, then 15, 30, 60 and 120 s later, and the last try at the expiry rather than after it.
  std::vector<uint64_t> tried_at;
  for (const auto& call : run.portal.take_calls()) tried_at.push_back(std::stoull(call.substr(call.find(' ') + 1)));
  EXPECT_EQ(tried_at, (std::vector<uint64_t>{300'000, 315'000, 345'000, 405'000, 525'000, 600'000}));
  EXPECT_EQ(log.count("sign-in: could not renew it; trying again"), 5u);
  ASSERT_EQ(run.events.size(), 1u);
  const auto& ended = std::get<KeeperEnded>(run.events[0]);
  EXPECT_EQ(ended.text,
            "Tavrel could not renew its sign-in to portal.test, and it has run out. Sign in again. (Could not reach "
            "portal.test: down)");
  EXPECT_FALSE(ended.by_portal);
  EXPECT_EQ(run.wakes, 1);
  // Every wait is cut into slices, so that a clock that jumps is noticed.
  for (const Duration pause : run.clock.pauses()) EXPECT_LE(pause, 15s);
}

TEST(Keeper, PauseLengthsBetweenFailures) {
  for (const auto& [failures, pause_s] :
       std::vector<std::pair<uint32_t, uint64_t>>{{0, 15}, {1, 15}, {2, 30}, {3, 60}, {4, 120}, {5, 120}, {40, 120}}) {
    EXPECT_EQ(retry_at(kStart, failures, UnixMs(UINT64_MAX), {}), kStart.plus_ms(pause_s * 1000)) << failures;
  }
  EXPECT_EQ(retry_at(kStart, 4, kStart.plus_ms(1), {}), kStart.plus_ms(1));
}

TEST(Keeper, ASuccessAfterFailuresStartsThePausesAgain) {
  Session renewed = lasting(600'000);
  renewed.obtained_at_unix_ms = kStart.plus_ms(345'000);
  renewed.expires_at_unix_ms = kStart.plus_ms(345'000 + 600'000);
  renewed.access_token = "second";
  ScriptedPortal portal;
  portal.renewals = {std::unexpected(SignInEnd::because("down")), std::unexpected(SignInEnd::because("down")), renewed,
                     std::unexpected(SignInEnd::signed_out())};
  ManualClock clock(true);
  auto [sender, receiver] = Channel<KeeperEvent>::open();
  keep_renewed(portal, lasting(600'000), {}, clock, std::stop_source().get_token(), sender, {});
  // 300 s to the first try, 15 s and 30 s after the failures, then half of the new token's life.
  EXPECT_EQ(clock.unix_ms(), kStart.plus_ms(345'000 + 300'000));
  const auto first = receiver.try_receive();
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<Renewed>(*first).session, renewed);
  const auto second = receiver.try_receive();
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<KeeperEnded>(*second).text, "Your sign-in has ended. Sign in again.");
  EXPECT_TRUE(std::get<KeeperEnded>(*second).by_portal);
}

TEST(Keeper, ASignInThatEndsWithItsTokenIsNeverRenewed) {
  KeeperRun run(lasting(60'000, 60'000));
  EXPECT_EQ(run.portal.take_calls(), std::vector<std::string>{});
  ASSERT_EQ(run.events.size(), 1u);
  EXPECT_EQ(std::get<KeeperEnded>(run.events[0]).text,
            "Your sign-in to portal.test has reached the time the portal allows. Sign in again to go on.");
  EXPECT_TRUE(std::get<KeeperEnded>(run.events[0]).by_portal);
}

TEST(Keeper, StopsWithoutAReportWhenTheAccountLetsGo) {
  auto portal = std::make_shared<ScriptedPortal>();
  auto clock = std::make_shared<ManualClock>();
  std::atomic<int> wakes = 0;
  {
    auto keeper = Keeper::start(portal, lasting(3'600'000), {}, clock, [&] { ++wakes; });
    ASSERT_TRUE(keeper);
    for (const Instant give_up = Clock::now() + 5s; clock->pauses().empty() && Clock::now() < give_up;) {
      std::this_thread::sleep_for(1ms);
    }
  }
  // A keeper that was pausing has ended by then: its thread holds the portal and the clock no more.
  EXPECT_EQ(portal.use_count(), 1);
  EXPECT_EQ(clock.use_count(), 1);
  clock->advance(2h);
  EXPECT_EQ(portal->take_calls(), std::vector<std::string>{});
  EXPECT_EQ(wakes, 0);

  // A receiver dropped meanwhile ends the keeper at its next report, without a wake-up.
  ScriptedPortal renewing;
  renewing.renewals = {lasting(3'600'000), lasting(3'600'000)};
  ManualClock moving(true);
  auto [sender, receiver] = Channel<KeeperEvent>::open();
  {
    auto gone = std::move(receiver);
  }
  keep_renewed(renewing, lasting(3'600'000), {}, moving, std::stop_source().get_token(), sender, [&] { ++wakes; });
  EXPECT_EQ(renewing.take_calls(), std::vector<std::string>{"renew"});
  EXPECT_EQ(wakes, 0);
}

}  // namespace
}  // namespace tavrel::account::test
