#include "stream/session/session_task.hpp"

#include <limits>

#include "common/base/log.hpp"
#include "stream/session/failure_text.hpp"
#include "transport/async/deadline.hpp"
#include "transport/broker/broker_client.hpp"
#include "transport/netinfo/local_route.hpp"
#include "transport/relay/relay_client.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::session {
namespace {

constexpr log::Target kLog{"vesk_client"};
constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

constexpr uint32_t audio_kbps(uint32_t quality) {
  switch (quality) {
    case 1:
      return 48;
    case 2:
      return 96;
    case 4:
      return 192;
    default:
      return 128;
  }
}

const broker::NativeHandoff* native_of(const broker::SessionGrant& grant) {
  return std::get_if<broker::NativeHandoff>(&grant.handoff);
}

class TicketGrants final : public GrantSource {
 public:
  explicit TicketGrants(TicketSource ticket) : grant_(std::move(ticket.grant)), identity_(std::move(ticket.identity)) {}

  bool from_ticket() const override { return true; }
  std::optional<crypto::ClientIdentity> identity() const override { return identity_; }

  // Only a relayed ticket is bound to this computer's address; a relay that does not resolve now skips the check.
  Task<std::optional<NetworkWatch>> network_watch() override {
    const auto* native = native_of(grant_);
    if (!native || !native->via_relay || !native->relay_endpoint) co_return std::nullopt;
    auto relay = co_await relay::resolve_relay_endpoint(*native->relay_endpoint, native->relay_family);
    if (!relay) co_return std::nullopt;
    const auto local = netinfo::local_address_towards(relay->address);
    if (!local) co_return std::nullopt;
    co_return NetworkWatch{.relay = relay->address, .local = *local};
  }

  Task<Result<broker::SessionGrant>> obtain() override { co_return grant_; }
  Task<void> release_after_error() override { co_return; }
  void drop() override {}

 private:
  broker::SessionGrant grant_;
  std::optional<crypto::ClientIdentity> identity_;
};

class BrokerGrants final : public GrantSource {
 public:
  BrokerGrants(BrokerSource source, const crypto::TrustRoots& roots, quic::TransportTuning settings)
      : source_(std::move(source)), roots_(roots), settings_(std::move(settings)) {}

  bool from_ticket() const override { return false; }
  Task<std::optional<NetworkWatch>> network_watch() override { co_return std::nullopt; }

  // The connection is kept from here to the end of the attempt, so that a failure after it can say Bye.
  Task<Result<broker::SessionGrant>> obtain() override {
    connection_.reset();
    CO_TRY_ASSIGN(auto connection, co_await connect_to_broker(roots_, source_, false, settings_));
    connection_.emplace(std::move(connection));
    auto grant = co_await broker::request_session(*connection_, source_.desktop);
    if (!grant) co_return fail(std::move(grant).error().context("session request failed"));
    co_return std::move(*grant);
  }

  Task<void> release_after_error() override {
    if (!connection_) co_return;
    auto connection = std::move(*connection_);
    connection_.reset();
    co_await release_broker_session(std::move(connection));
  }

  void drop() override { connection_.reset(); }

 private:
  BrokerSource source_;
  const crypto::TrustRoots& roots_;
  quic::TransportTuning settings_;
  std::optional<broker::BrokerConnection> connection_;
};

// One attempt's channels: the senders go to the window's slots, the receivers to the media session.
struct AttemptChannels {
  Receiver<wire::TakenInput> input;
  Receiver<sinks::SessionCommand> commands;
};

AttemptChannels renew_channels(const WindowSlots& slots) {
  auto [input_send, input_receive] = make_channel<wire::TakenInput>(kUnbounded);
  auto [command_send, command_receive] = make_channel<sinks::SessionCommand>(kUnbounded);
  slots.input->set(std::move(input_send));
  slots.commands->set(std::move(command_send));
  return {.input = std::move(input_receive), .commands = std::move(command_receive)};
}

void empty_channels(const WindowSlots& slots) {
  slots.input->set(std::nullopt);
  slots.commands->set(std::nullopt);
}

// The attempt's volume starts where the last one was left, mute included.
sound::VolumeHandle renew_volume(const WindowSlots& slots, sound::VolumeLevel start) {
  auto volume = std::make_shared<sound::PlaybackVolume>(start);
  slots.volume->set(volume);
  return volume;
}

// Empties the slot; answers the level to carry over, `kept` when no attempt got as far as making one.
sound::VolumeLevel take_volume(const WindowSlots& slots, sound::VolumeLevel kept) {
  const sound::VolumeHandle last = slots.volume->take();
  return last ? last->level() : kept;
}

void log_granted(const broker::SessionGrant& grant, uint32_t attempt, const prefs::ViewerPrefs& preferences) {
  const auto* native = native_of(grant);
  const bool relay = native && native->via_relay;
  const uint32_t max_fps = preferences.effective_max_fps();
  kLog.info(
      "session granted; opening media",
      {{"session", grant.session}, {"host", grant.host}, {"relay", relay}, {"attempt", attempt}, {"max_fps", max_fps}});
}

ConnectRequest attempt_request(broker::SessionGrant grant, std::optional<crypto::ClientIdentity> identity,
                               AttemptChannels channels, const WindowSlots& slots, AttemptPieces& pieces,
                               sound::VolumeHandle volume) {
  const PresenterFacts presenter = pieces.presenter();
  auto options = attempt_options(*slots.prefs, slots.initial_size, slots.render_size->get(), presenter,
                                 [&](bool hdr10) { return pieces.colour_request(hdr10); });
  auto link = pieces.link_record();
  auto observer = pieces.observer(link);
  return {.grant = std::move(grant),
          .identity = std::move(identity),
          .params = {.options = std::move(options),
                     .codecs = pieces.codecs(),
                     .audio = pieces.audio_setup(std::move(volume)),
                     .window = {.input = std::move(channels.input),
                                .commands = std::move(channels.commands),
                                .host_layout = slots.host_layout,
                                .cursor = pieces.cursor_sink(),
                                .clipboard = slots.clipboard,
                                .focus = slots.focus,
                                .host_folder = slots.host_folder,
                                .pictures_lost = slots.pictures_lost,
                                .clipboard_limits = slots.clipboard_limits},
                     .video = pieces.video_sink()},
          .link = std::move(link),
          .observer = std::move(observer)};
}

// One attempt, from the grant to the media session's end.
Task<Result<media::SessionOutcome>> run_attempt(GrantSource& grants, const WindowSlots& slots, AttemptPieces& pieces,
                                                TaskWorld& world, uint32_t attempt, sound::VolumeLevel volume) {
  pieces.attempt_starts();
  slots.status->set(Connecting{});
  AttemptChannels channels = renew_channels(slots);
  auto grant = co_await grants.obtain();
  if (!grant) co_return fail(std::move(grant).error());
  pieces.apply_saved(grant->host);
  log_granted(*grant, attempt, *slots.prefs);
  slots.status->set(Connected{});
  auto request = attempt_request(std::move(*grant), grants.identity(), std::move(channels), slots, pieces,
                                 renew_volume(slots, volume));
  auto outcome = co_await world.connect(std::move(request));
  pieces.attempt_over();
  if (!outcome) co_return fail(std::move(outcome).error().context("media session ended"));
  co_return std::move(*outcome);
}

void give_up(const WindowSlots& slots, std::string reason) {
  slots.status->set(GaveUp{reason});
  slots.error->set(std::move(reason));
}

Task<void> wait(TaskWorld& world, Duration delay) {
  if (world.sleep) co_return co_await world.sleep(delay);
  co_await sleep_for(delay);
}

}  // namespace

std::unique_ptr<GrantSource> grant_source(SessionSource source, const crypto::TrustRoots& roots,
                                          quic::TransportTuning settings) {
  if (auto* ticket = std::get_if<TicketSource>(&source)) return std::make_unique<TicketGrants>(std::move(*ticket));
  return std::make_unique<BrokerGrants>(std::get<BrokerSource>(std::move(source)), roots, std::move(settings));
}

Task<Result<broker::BrokerConnection>> connect_to_broker(const crypto::TrustRoots& roots, const BrokerSource& source,
                                                         bool flatten, quic::TransportTuning settings) {
  auto connection =
      co_await broker::connect_broker(roots, source.broker, source.tenant, source.credential, std::move(settings));
  if (connection) co_return std::move(*connection);
  constexpr std::string_view kContext = "broker connect/auth failed";
  if (!flatten && connection.error().find<broker::BrokerRefused>()) {
    co_return fail(std::move(connection).error().context(std::string(kContext)));
  }
  co_return fail(explain_connect_error(kContext, connection.error()));
}

Task<Result<BrokerGrant>> obtain_broker_grant(const crypto::TrustRoots& roots, const BrokerSource& source,
                                              quic::TransportTuning settings) {
  CO_TRY_ASSIGN(auto connection, co_await connect_to_broker(roots, source, true, std::move(settings)));
  auto grant = co_await broker::request_session(connection, source.desktop);
  if (!grant) co_return fail("session request failed: {}", grant.error().chain());
  co_return BrokerGrant{.connection = std::move(connection), .grant = std::move(*grant)};
}

Task<void> release_broker_session(broker::BrokerConnection connection) {
  if (auto released = co_await broker::release_session(std::move(connection)); !released) {
    kLog.debug("could not release the session; it will expire on the grace window", {{"error", released.error()}});
  }
}

media::SessionOptions attempt_options(const prefs::ViewerPrefs& prefs, wire::Size initial, wire::Size render,
                                      PresenterFacts presenter, const std::function<bool(bool)>& colour_request) {
  using prefs::Switch;
  using prefs::TriState;
  const bool hdr10 = presenter.hdr10 && presenter.surface_10bit;
  media::SessionOptions options;
  options.initial_size = initial;
  if (render.first != 0 && render.second != 0) options.render_size = render;
  options.max_fps = prefs.effective_max_fps();
  options.audio_format = media::AudioFormat{.max_kbps = audio_kbps(prefs.audio_quality()),
                                            .channels = static_cast<uint8_t>(prefs.is_on(Switch::AudioMono) ? 1 : 2)};
  options.max_monitors = static_cast<uint16_t>(prefs.effective_max_monitors());
  options.ten_bit = prefs.get(Switch::TenBit) == TriState::On && presenter.surface_10bit;
  options.reduce_colour = prefs.get(Switch::ReduceColor) == TriState::On;
  options.full_resolution = prefs.get(Switch::FullResolution) != TriState::Off;
  options.hdr10 = hdr10;
  options.chroma_444 = colour_request(hdr10);
  return options;
}

Task<void> connect_future(std::unique_ptr<GrantSource> grants, WindowSlots slots, AttemptPieces& pieces,
                          TaskWorld world) {
  RetrySchedule schedule{.started = world.now()};
  const std::optional<NetworkWatch> watch = co_await grants->network_watch();
  sound::VolumeLevel volume;
  QuickEnds quick_ends;
  for (;;) {
    const auto outcome = co_await run_attempt(*grants, slots, pieces, world, schedule.attempts, volume);
    if (!outcome) co_await grants->release_after_error();
    empty_channels(slots);
    volume = take_volume(slots, volume);

    const AfterAttempt after = judge_attempt(
        outcome.transform([](const media::SessionOutcome& ran) { return ran.end; }), grants->from_ticket());
    if (std::holds_alternative<EndTask>(after)) co_return;
    if (const auto* gave_up = std::get_if<GaveUp>(&after)) co_return give_up(slots, gave_up->reason);
    if (std::get<BackOff>(after).restart_clock && quick_ends.restarts_back_off(outcome->summary.accepted_for)) {
      schedule.restart(world.now());
    }

    const BackOffStep step = plan_back_off(schedule, world.now(), wall_clock_jitter(world.unix_ns()));
    if (const auto* gave_up = std::get_if<GaveUp>(&step)) co_return give_up(slots, gave_up->reason);
    const Wait& next = std::get<Wait>(step);
    slots.status->set(next.status);
    co_await wait(world, next.delay);
    grants->drop();
    if (watch && world.local_towards) {
      if (auto changed = watch->check(world.local_towards(watch->relay))) co_return give_up(slots, changed->reason);
    }
  }
}

}  // namespace tavrel::session
