#include <gmock/gmock.h>

#include <deque>

#include "stream/session/attempt_decision.hpp"
#include "stream/session/relay_failure.hpp"
#include "stream/session/session_task.hpp"
#include "transport/relay/relay_client.hpp"
#include "unit/support/surroundings.hpp"
#include "unit/transport/async/run_task.hpp"

// MinGW's GCC 14 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with the
// frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::session {
namespace {

using media::SessionEnd;
using Kind = media::SessionEnd::Kind;
using ::testing::ElementsAre;

// What one attempt comes to: the grant's own failure, or the media connection's outcome.
struct Step {
  std::optional<Error> grant_error;
  Result<SessionEnd> connected = SessionEnd{};
  Duration takes{};                               // how long the session ran
  std::optional<sound::VolumeLevel> person_sets;  // through the window's volume slot, while the session runs
};

Step ended(Kind kind, std::string text = {}) { return {.connected = SessionEnd{.kind = kind, .host_text = text}}; }
// A session that the host accepted and that lost its stream after `takes`.
Step lost(Duration takes) { return {.connected = SessionEnd{.kind = Kind::StreamEnded}, .takes = takes}; }
Step failed(Error error, Duration takes = {}) { return {.connected = fail(std::move(error)), .takes = takes}; }
Step refused(broker::ErrorCode code) {
  return {.grant_error = broker::broker_refused({.code = code, .message = "m", .during = broker::BrokerPhase::Session})
                             .context("session request failed")};
}

// A scripted run: a fake clock that only the task's waits and the sessions' running time move, and a log of what
// the window would have seen.
struct Script {
  std::deque<Step> steps;
  bool from_ticket = false;
  std::optional<NetworkWatch> watch;
  std::optional<quic::SocketAddress> local_later;
  Instant now{};
  std::vector<SessionStatus> seen;  // the status at each wait, and at the end
  std::vector<Duration> waits;
  int releases = 0;
  int connects = 0;
  int attempts_started = 0;
  std::shared_ptr<Shared<SessionStatus>> status;
  std::shared_ptr<Shared<sound::VolumeHandle>> volume_slot;
  std::vector<sound::VolumeLevel> volumes;  // each attempt's, as it started
};

class ScriptedGrants final : public GrantSource {
 public:
  explicit ScriptedGrants(Script& script) : script_(script) {}
  bool from_ticket() const override { return script_.from_ticket; }
  Task<std::optional<NetworkWatch>> network_watch() override { co_return script_.watch; }
  Task<Result<broker::SessionGrant>> obtain() override {
    if (auto error = script_.steps.front().grant_error) {
      script_.steps.pop_front();
      co_return fail(*error);
    }
    co_return broker::SessionGrant{.session = "s1", .host = "h1"};
  }
  Task<void> release_after_error() override {
    ++script_.releases;
    co_return;
  }
  void drop() override {}

 private:
  Script& script_;
};

class NoPieces final : public AttemptPieces {
 public:
  explicit NoPieces(Script& script) : script_(script) {}
  void attempt_starts() override { ++script_.attempts_started; }
  void apply_saved(std::string_view) override {}
  PresenterFacts presenter() override { return {}; }
  bool colour_request(bool) override { return false; }
  sound::AudioSetup audio_setup(sound::VolumeHandle volume) override { return {.volume = std::move(volume)}; }
  std::shared_ptr<sinks::CursorSink> cursor_sink() override { return nullptr; }
  std::vector<CodecSupport> codecs() override { return {}; }
  std::shared_ptr<sinks::VideoSink> video_sink() override { return nullptr; }
  std::shared_ptr<link::LinkShared> link_record() override { return nullptr; }
  ConnectionObserver observer(std::shared_ptr<link::LinkShared>) override { return {}; }
  void attempt_over() override {}

 private:
  Script& script_;
};

Task<Result<media::SessionOutcome>> scripted_connect(Script* script, ConnectRequest request) {
  ++script->connects;
  EXPECT_TRUE(script->status->get() == SessionStatus(Connected{}));
  EXPECT_TRUE(request.params.window.input && request.params.window.commands);
  Step step = std::move(script->steps.front());
  script->steps.pop_front();
  EXPECT_EQ(script->volume_slot->get(), request.params.audio.volume);
  script->volumes.push_back(request.params.audio.volume->level());
  if (step.person_sets) {
    const sound::VolumeHandle volume = script->volume_slot->get();
    volume->set_percent(step.person_sets->percent);
    volume->set_muted(step.person_sets->muted);
  }
  script->now += step.takes;
  if (!step.connected) co_return fail(std::move(step.connected).error());
  co_return media::SessionOutcome{.end = *step.connected, .summary = {.accepted_for = step.takes}};
}

Task<void> scripted_sleep(Script* script, Duration delay) {
  script->seen.push_back(script->status->get());
  script->waits.push_back(delay);
  script->now += delay;
  co_return;
}

WindowSlots run(Script& script) {
  WindowSlots slots;
  script.status = slots.status;
  script.volume_slot = slots.volume;
  NoPieces pieces(script);
  TaskWorld world{.now = [&] { return script.now; },
                  .unix_ns = [] { return uint64_t{999'999}; },  // jitter just below 1: each delay near its bound
                  .sleep = [&](Duration delay) { return scripted_sleep(&script, delay); },
                  .local_towards = [&](const quic::SocketAddress&) { return script.local_later; },
                  .connect = [&](ConnectRequest request) { return scripted_connect(&script, std::move(request)); }};
  test::run_task(connect_future(std::make_unique<ScriptedGrants>(script), slots, pieces, std::move(world)));
  script.seen.push_back(slots.status->get());
  EXPECT_FALSE(slots.input->get() || slots.commands->get()) << "the window's senders outlived the task";
  EXPECT_FALSE(slots.volume->get()) << "the window's volume outlived the task";
  return slots;
}

Reconnecting retry(uint32_t attempt, Duration elapsed, int64_t delay_ms) {
  return {.attempt = attempt, .elapsed = elapsed, .limit = 300s, .delay = std::chrono::milliseconds(delay_ms)};
}

TEST(SessionTask, ALostStreamRetriesAtOnceAndRestartsTheClock) {
  Script script{.steps = {lost(10s), failed(Error("no route")), lost(10s), ended(Kind::WindowClosed)}};
  const auto slots = run(script);
  // 999,999 ns of jitter: 0.999999 of each bound.
  EXPECT_THAT(script.seen, ElementsAre(SessionStatus(retry(1, 0s, 249)), SessionStatus(retry(2, 249ms, 499)),
                                       SessionStatus(retry(1, 0s, 249)), SessionStatus(Connected{})));
  EXPECT_EQ(slots.error->get(), std::nullopt);
  EXPECT_EQ(script.releases, 1);  // only after the failure
}

TEST(SessionTask, SessionsThatLoseTheirStreamAtOnceBackOffFromTheSecondInARow) {
  Script script{
      .steps = {lost(100ms), lost(100ms), lost(100ms), lost(10s), lost(100ms), lost(100ms), ended(Kind::WindowClosed)}};
  run(script);
  EXPECT_THAT(script.seen, ElementsAre(SessionStatus(retry(1, 0s, 249)), SessionStatus(retry(2, 349ms, 499)),
                                       SessionStatus(retry(3, 948ms, 999)),
                                       SessionStatus(retry(1, 0s, 249)),  // one that ran starts the count again
                                       SessionStatus(retry(1, 0s, 249)), SessionStatus(retry(2, 349ms, 499)),
                                       SessionStatus(Connected{})));

  // A host that always drops the stream at once is given up on as an unreachable one is.
  Script dropping;
  for (int i = 0; i < 60; ++i) dropping.steps.push_back(lost(100ms));
  dropping.steps.push_back(ended(Kind::WindowClosed));  // not reached
  const auto slots = run(dropping);
  EXPECT_EQ(slots.error->get(), "couldn't reconnect within 5m00s");
  EXPECT_LT(dropping.connects, 40);
  EXPECT_EQ(dropping.waits.back(), 14'999ms);
}

TEST(SessionTask, AReconnectSoundsAsThePersonLeftIt) {
  Step muted = ended(Kind::StreamEnded);
  muted.person_sets = sound::VolumeLevel{.percent = 40, .muted = true};
  Step unmuted = failed(Error("no route"));
  unmuted.person_sets = sound::VolumeLevel{.percent = 130, .muted = false};
  Script script{.steps = {muted, refused(broker::ErrorCode::DesktopOffline), unmuted, ended(Kind::WindowClosed)}};
  run(script);
  EXPECT_THAT(script.volumes, ElementsAre(sound::VolumeLevel{100, false}, sound::VolumeLevel{40, true},
                                          sound::VolumeLevel{130, false}));
  EXPECT_EQ(script.attempts_started, 4) << "the pieces hear of every attempt, the one the broker refused included";
}

TEST(SessionTask, GivesUpAfterFiveMinutesOfFailures) {
  Script script;
  for (int i = 0; i < 40; ++i) script.steps.push_back(failed(Error("host unreachable"), 20s));
  const auto slots = run(script);
  EXPECT_EQ(slots.error->get(), "couldn't reconnect within 5m00s");
  EXPECT_EQ(script.seen.back(), SessionStatus(GaveUp{"couldn't reconnect within 5m00s"}));
  EXPECT_LT(script.connects, 40);
  // The bound doubles, then stays at 15 s.
  EXPECT_EQ(script.waits.at(5), 7'999ms);
  EXPECT_EQ(script.waits.at(6), 14'999ms);
  EXPECT_EQ(script.waits.at(9), 14'999ms);

  // A session that ran for longer than the limit and then failed gives up without a retry.
  Script long_run{.steps = {failed(Error("reset"), 301s)}};
  EXPECT_EQ(run(long_run).error->get(), "couldn't reconnect within 5m00s");
  EXPECT_TRUE(long_run.waits.empty());
}

TEST(SessionTask, EndsAndGivesUpByTheDecisionList) {
  const std::string credential_refused = "the broker refused this credential (m). Retrying cannot change that.";
  struct Case {
    std::string_view name;
    std::deque<Step> steps;
    bool from_ticket;
    std::optional<std::string> reason;
    size_t waits;
  };
  const Case cases[] = {
      {"host ended", {ended(Kind::HostEnded)}, false, "the host ended the session", 0},
      {"host error", {ended(Kind::HostError, "desktop  is locked")}, false, "desktop  is locked", 0},
      {"refused credential", {refused(broker::ErrorCode::AuthFailed)}, false, credential_refused, 0},
      {"offline desktop",
       {refused(broker::ErrorCode::DesktopOffline), ended(Kind::WindowClosed)},
       false,
       std::nullopt,
       1},
      {"ticket relay forgot",
       {failed(relay_connect_error(relay::relay_rejected("no such session")))},
       true,
       "the relay no longer has this session (no such session), so this ticket cannot be used again. Reconnect from "
       "the portal.",
       0},
      {"broker relay forgot",
       {failed(relay_connect_error(relay::relay_rejected("no such session"))), ended(Kind::WindowClosed)},
       false,
       std::nullopt,
       1},
      {"address refused",
       {failed(relay_connect_error(relay::relay_rejected("source ip mismatch")))},
       false,
       std::string(kNetworkChangedText),
       0},
  };
  for (const Case& row : cases) {
    Script script{.steps = row.steps, .from_ticket = row.from_ticket};
    const auto slots = run(script);
    EXPECT_EQ(slots.error->get(), row.reason) << row.name;
    EXPECT_EQ(script.waits.size(), row.waits) << row.name;
    if (row.reason) {
      EXPECT_EQ(script.seen.back(), SessionStatus(GaveUp{*row.reason})) << row.name;
    }
  }
}

// A peer's text inside a failure is written as a value: it can pass neither for a field nor, at the end of the
// fixed message, for more of the line than its own text.
TEST(AttemptDecision, APeersTextInAFailureIsQuotedOnItsLine) {
  const std::string host_text = "busy ERROR x: a=b";
  test::CapturedLog log;
  const auto after = judge_attempt(fail("media rejected: {}", host_text), false);
  EXPECT_TRUE(std::holds_alternative<BackOff>(after));
  EXPECT_EQ(log.count(R"(WARN vesk_client: media session failed: "media rejected: busy ERROR x: a=b")"
                      "\n"),
            1u)
      << log.text();

  std::ignore = judge_attempt(
      fail(broker::broker_refused(
          {.code = broker::ErrorCode::AuthFailed, .message = host_text, .during = broker::BrokerPhase::Session})),
      false);
  EXPECT_EQ(log.count(R"(ERROR vesk_client: session ended: "the broker refused this credential (busy ERROR x: a=b).)"),
            1u)
      << log.text();
}

TEST(SessionTask, ATicketGivesUpWhenTheNetworkMoved) {
  const test::CapturedLog log;
  const auto relay = quic::SocketAddress::v4({203, 0, 113, 5}, 4433);
  const auto home = quic::SocketAddress::v4({192, 168, 1, 20}, 0);
  Script same{.steps = {ended(Kind::StreamEnded), ended(Kind::WindowClosed)},
              .from_ticket = true,
              .watch = NetworkWatch{.relay = relay, .local = home},
              .local_later = home};
  EXPECT_EQ(run(same).error->get(), std::nullopt);

  Script moved{.steps = {ended(Kind::StreamEnded)},
               .from_ticket = true,
               .watch = NetworkWatch{.relay = relay, .local = home},
               .local_later = quic::SocketAddress::v4({10, 1, 1, 9}, 0)};
  EXPECT_EQ(run(moved).error->get(), std::string(kNetworkChangedText));
  EXPECT_EQ(moved.waits.size(), 1u);
  EXPECT_THAT(log.text(), testing::HasSubstr("from=192.168.1.20 to=10.1.1.9"));
}

// A key-bound ticket's identity goes with every attempt to the relay; a broker's grants carry none.
TEST(SessionTask, EachAttemptOfATicketPresentsItsIdentity) {
  const crypto::ClientIdentity bound{.certificate = {1}, .private_key = {2}, .certificate_sha256 = "aa11"};
  const crypto::TrustRoots roots;
  for (const bool bound_ticket : {true, false}) {
    Script script{.steps = {ended(Kind::StreamEnded), ended(Kind::WindowClosed)}, .from_ticket = true};
    WindowSlots slots;
    script.status = slots.status;
    script.volume_slot = slots.volume;
    NoPieces pieces(script);
    std::vector<std::optional<std::string>> presented;
    TaskWorld world{.now = [&] { return script.now; },
                    .unix_ns = [] { return uint64_t{999'999}; },
                    .sleep = [&](Duration delay) { return scripted_sleep(&script, delay); },
                    .local_towards = [](const quic::SocketAddress&) { return std::optional<quic::SocketAddress>(); },
                    .connect =
                        [&](ConnectRequest request) {
                          presented.push_back(request.identity.transform(
                              [](const crypto::ClientIdentity& identity) { return identity.certificate_sha256; }));
                          return scripted_connect(&script, std::move(request));
                        }};
    const TicketSource ticket{.grant = {.session = "s1", .host = "h1"},
                              .identity = bound_ticket ? std::optional(bound) : std::nullopt};
    test::run_task(connect_future(grant_source(ticket, roots, {}), slots, pieces, std::move(world)));
    const std::optional<std::string> expected = bound_ticket ? std::optional<std::string>("aa11") : std::nullopt;
    EXPECT_THAT(presented, ElementsAre(expected, expected));
  }
}

TEST(AttemptOptions, FromThePreferencesTheWindowAndThePresenter) {
  prefs::ViewerPrefs preferences;
  bool asked_hdr10 = true;
  const auto colour = [&](bool hdr10) {
    asked_hdr10 = hdr10;
    return true;
  };
  auto options = attempt_options(preferences, {1280, 720}, {0, 0}, {.surface_10bit = false, .hdr10 = true}, colour);
  EXPECT_EQ(options.initial_size, wire::Size(1280, 720));
  EXPECT_FALSE(options.render_size);
  EXPECT_EQ(options.max_fps, 30u);
  EXPECT_EQ(options.audio_format, (media::AudioFormat{.max_kbps = 128, .channels = 2}));
  EXPECT_EQ(options.max_monitors, 1);
  EXPECT_FALSE(options.ten_bit || options.reduce_colour || options.hdr10);  // HDR10 needs a 10-bit surface
  EXPECT_TRUE(options.full_resolution && options.chroma_444);
  EXPECT_FALSE(asked_hdr10);

  preferences.set_flag(prefs::Switch::AudioMono, true);
  preferences.set_flag(prefs::Switch::TenBit, true);
  preferences.set_flag(prefs::Switch::FullResolution, false);
  options = attempt_options(preferences, {1280, 720}, {1920, 1080}, {.surface_10bit = true, .hdr10 = true}, colour);
  EXPECT_EQ(options.audio_format, (media::AudioFormat{.max_kbps = 128, .channels = 1}));
  EXPECT_EQ(options.render_size, wire::Size(1920, 1080));
  EXPECT_TRUE(options.ten_bit && options.hdr10 && asked_hdr10);
  EXPECT_FALSE(options.full_resolution);

  preferences.set_audio_quality_flag(3);
  EXPECT_EQ(attempt_options(preferences, {}, {}, {}, colour).audio_format->max_kbps, 192u);
}

}  // namespace
}  // namespace tavrel::session
