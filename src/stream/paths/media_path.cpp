#include "stream/paths/media_path.hpp"

#include <algorithm>
#include <span>
#include <tuple>

#include "common/base/log.hpp"
#include "stream/datagrams/datagram_task.hpp"
#include "stream/datagrams/host_stream_reader.hpp"
#include "stream/paths/session_totals.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::paths {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

uint64_t initial_redial_ms(const DirectPathPlan& plan) {
  return plan.initial_redial_delay ? static_cast<uint64_t>(std::max<int64_t>(whole_ms(*plan.initial_redial_delay), 0))
                                   : kDefaultRetryMs;
}

std::optional<DirectDialer> dialer_for(const DirectPathPlan& plan) {
  if (!plan.tls || !plan.media_endpoint) return std::nullopt;
  auto config = std::make_shared<quic::ClientConfig>(plan.tls->config);
  config->grease_quic_bit = false;  // the punched socket carries STUN too
  return DirectDialer{.endpoint = *plan.media_endpoint, .config = std::move(config)};
}

}  // namespace

MediaPath::MediaPath(MediaPathLinks links, DirectPathPlan& plan, const std::vector<netinfo::CandidatePair>& pairs,
                     Instant session_start)
    : links_(std::move(links)),
      carrier_(links_.connection_slot->get()),
      start_(session_start),
      choice_(initial_redial_ms(plan)),
      outcomes_(plan.outcomes),
      direct_slot_(plan.direct_slot),
      handshake_(plan.handshake),
      pairs_(pairs),
      moves_enabled_(plan.moves_enabled) {
  if (!plan.media_socket || !plan.probes || !plan.punch) return;
  context_ = DirectPathContext{.pairs = pairs,
                               .key = Bytes(links_.media_token.begin(), links_.media_token.end()),
                               .dialer = dialer_for(plan),
                               .socket = plan.media_socket,
                               .probe_slot = plan.punch};
  first_probes_ = std::move(plan.probes);
}

SessionMs MediaPath::now() const {
  return SessionMs(static_cast<uint64_t>(std::max<int64_t>(whole_ms(Clock::now() - start_), 0)));
}

void MediaPath::start(const std::vector<netinfo::Candidate>& ours, const std::vector<netinfo::Candidate>& theirs) {
  if (ours.empty() && theirs.empty()) {
    kLog.debug("p2p: neither end offered a candidate", {{"peer", "host"}});
    return;
  }
  const std::optional<netinfo::CandidatePair> best = pairs_.empty() ? std::nullopt : std::optional(pairs_.front());
  // The host's list was cut to what the pairing reads when its answer was judged, and the rest counted there.
  kLog.info("p2p: the candidate pairs a direct path will be probed on",
            {{"peer", "host"}, {"ours", ours}, {"theirs", theirs}, {"pairs", pairs_.size()}, {"best", best}});
  if (!ours.empty() && !theirs.empty() && pairs_.empty()) {
    kLog.info("p2p: both ends offered candidates and none of them pair", {{"peer", "host"}});
  }
  if (pairs_.empty() || !context_ || !first_probes_) return;
  AttemptSlots slots{.outcomes = outcomes_, .handshake = handshake_, .connection = direct_slot_};
  attempt_.emplace(links_.executor,
                   direct_path_attempt(*context_, std::move(*first_probes_), std::move(slots), connections_.out));
  first_probes_.reset();
  awaiting_first_ = true;
}

// An attempt that ends without offering a connection has failed; the handshake's outcome, when there was one, says
// why. With no move behind it, nothing is scheduled.
void MediaPath::first_attempt_ended() {
  awaiting_first_ = false;
  const std::optional<HandshakeOutcome> handshake = handshake_ ? handshake_->get() : std::nullopt;
  std::string why = "no pair answered the punch";
  if (!context_->dialer) why = "no client certificate for the direct path";
  if (handshake && handshake->error) why = *handshake->error;
  kLog.info("p2p: the first direct attempt found no path; this session stays on the relay", {{"why", why}});
}

void MediaPath::on_connection() {
  auto found = connections_.in.try_receive();
  if (!found) return;
  awaiting_first_ = false;
  const MoveVerdict verdict = choice_.decide(found->rtt_ms, moves_enabled_);
  if (!verdict.move || switching_ || direct_) {
    kLog.info("p2p: keeping this session's media on the relay",
              {{"direct_rtt_ms", verdict.direct_rtt_ms},
               {"relayed_typical_rtt_ms", verdict.relayed_typical_rtt_ms},
               {"allowance_ms", verdict.allowance_ms},
               {"enabled", verdict.enabled}});
    if (redialling_ || choice_.state().moves > 0) {
      found->connection.close(0, "the relay is faster");
      choice_.attempt_failed(now());
    }
    return;
  }
  kLog.info("p2p: moving this session's media to the direct path",
            {{"direct_rtt_ms", verdict.direct_rtt_ms},
             {"relayed_typical_rtt_ms", verdict.relayed_typical_rtt_ms},
             {"allowance_ms", verdict.allowance_ms}});
  if (direct_slot_) direct_slot_->set(found->connection);
  switching_ = true;
  attach_.emplace(links_.executor,
                  attach_lane(links_.session_id, links_.media_token, found->connection, attached_.out));
}

std::optional<quic::Connection> MediaPath::on_attached() {
  auto outcome = attached_.in.try_receive();
  if (!outcome) return std::nullopt;
  switching_ = false;
  if (!outcome->lane) {
    kLog.info("p2p: the host did not take this session's media onto the direct path; it stays on the relay",
              {{"error", outcome->lane.error()}});
    outcome->connection.close(0, "the host did not take the media");
    choice_.attempt_failed(now());
    return std::nullopt;
  }
  quic::Connection connection = outcome->connection;
  Direct direct{.connection = connection, .lane = std::move(*outcome->lane)};
  direct.reader.emplace(links_.executor, datagrams::host_stream_reader(std::move(direct.lane.recv),
                                                                       links_.reader_shared, direct_messages_.out));
  if (auto receiver = links_.datagram_receiver()) {
    direct.datagrams.emplace(links_.executor,
                             datagrams::datagram_task(connection, direct_messages_.out, std::move(*receiver)));
  }
  direct_ = std::move(direct);
  kLog.info("p2p: this session's media moved to the direct path", {{"peer", connection.remote_address()}});
  links_.connection_slot->set(connection);
  choice_.moved(now());
  return connection;
}

ArrivalCounts MediaPath::direct_arrivals() const {
  if (!direct_) return {};
  const quic::LinkStats stats = direct_->connection.stats();
  return {.datagram_frames = stats.datagrams_received, .udp_datagrams = stats.udp_datagrams_received};
}

std::optional<MediaPath::FellBack> MediaPath::on_tick() {
  if (direct_) {
    const quic::LinkStats stats = direct_->connection.stats();
    const auto closed = direct_->connection.close_reason();
    // Any packet counts as arrival: media, acknowledgements and keep-alives alike show that the path carries.
    const DirectLook look{.datagrams_received = stats.udp_datagrams_received,
                          .close_reason = closed ? std::optional(closed->chain()) : std::nullopt};
    if (auto why = choice_.check_direct(look, now())) {
      fall_back(std::move(*why));
      return FellBack{.lanes_to = links_.media_connection};
    }
    return std::nullopt;
  }
  // A connection the attempt sent just before it ended may still wait in the channel: that is not a failure.
  if (awaiting_first_ && attempt_->ready() && connections_.in.queued() == 0) first_attempt_ended();
  maybe_redial();
  return std::nullopt;
}

void MediaPath::fall_back(std::string reason) {
  Direct left = std::move(*direct_);
  direct_.reset();
  const quic::SocketAddress peer = left.connection.remote_address();
  close_fallen_back(left.connection);
  log_session_totals("client-direct", left.connection);
  if (left.reader) left.reader->stop();
  if (left.datagrams) left.datagrams->stop();
  if (carrier_) links_.connection_slot->set(carrier_);
  choice_.fell_back(now());
  kLog.warn("p2p: the direct path failed; this session's media is back on the relay",
            {{"why", reason}, {"peer", peer}});
}

void MediaPath::maybe_redial() {
  if (switching_ || redialling_ || !context_ || !links_.media_connection) return;
  if (!choice_.take_redial(now())) return;
  redialling_ = true;
  redial_.emplace(links_.executor,
                  redial(links_.session_id, links_.media_token, *context_, *links_.media_connection, redials_.out));
}

void MediaPath::on_redial() {
  auto report = redials_.in.try_receive();
  if (!report) return;
  redialling_ = false;
  if (report->found) {
    // Decided as the first attempt's connection is.
    std::ignore = connections_.out.try_send(std::move(*report->found));
    return;
  }
  choice_.attempt_failed(now());
}

void MediaPath::stop_attempts() {
  attempt_.reset();
  attach_.reset();
  redial_.reset();
}

void MediaPath::wind_down() {
  stop_attempts();
  if (direct_) {
    if (direct_->reader) direct_->reader->stop();
    if (direct_->datagrams) direct_->datagrams->stop();
    std::ignore = direct_->lane.send.finish();
    log_session_totals("client-direct", direct_->connection);
  }
  if (!direct_slot_) return;
  if (auto connection = direct_slot_->take()) connection->close(0, "session ended");
}

}  // namespace tavrel::paths
