#include "stream/paths/punch.hpp"

#include <algorithm>
#include <limits>

#include "common/base/log.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/select.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::paths {

namespace {

constexpr log::Target kLog{"vesk_media::punch"};
constexpr Duration kPunchTick = 12ms;

uint32_t saturated_ms(Duration span) {
  return static_cast<uint32_t>(std::clamp<int64_t>(whole_ms(span), 0, std::numeric_limits<uint32_t>::max()));
}

struct PunchCounters {
  uint64_t sent = 0;
  uint64_t refused = 0;
};

void count_send(PunchCounters& counters, bool sent) { ++(sent ? counters.sent : counters.refused); }

void log_verdict(const PunchInputs& in, const nat::ProbeState& table, const PunchCounters& counters, uint64_t dropped) {
  const auto outcomes = nat::outcomes_text(table.outcomes());
  const uint32_t inbound = table.inbound_requests();
  const size_t learned = table.learned_pairs();
  if (auto answered = table.answered_pair()) {
    const std::string pair =
        std::format("CandidatePair {{ local: {}, remote: {} }}", answered->pair.local, answered->pair.remote);
    kLog.info("p2p: a direct path answered the punch", {{"peer", in.peer},
                                                        {"pair", pair},
                                                        {"rtt_ms", answered->rtt_ms},
                                                        {"peer_saw_us_at", answered->peer_saw_us_at},
                                                        {"probes_sent", counters.sent},
                                                        {"probes_refused", counters.refused},
                                                        {"probes_dropped", dropped},
                                                        {"inbound_requests", inbound},
                                                        {"learned_pairs", learned},
                                                        {"outcomes", outcomes}});
  } else if (!table.empty()) {
    kLog.info("p2p: no direct path answered", {{"peer", in.peer},
                                               {"probes_sent", counters.sent},
                                               {"probes_refused", counters.refused},
                                               {"probes_dropped", dropped},
                                               {"inbound_requests", inbound},
                                               {"learned_pairs", learned},
                                               {"outcomes", outcomes}});
  }
}

// One probe datagram: an answer to our checks, or the peer's check, which is answered.
void take_datagram(const PunchInputs& in, nat::ProbeState& table, PunchCounters& counters, ProbeChannel& channel,
                   const quic::ProbeDatagram& datagram, SessionMs now) {
  const auto message = nat::decode(datagram.payload, in.key);
  if (!message) {
    kLog.debug("p2p: a datagram that looked like a probe was not one of ours",
               {{"from", datagram.source}, {"error", nat::error_text(message.error())}});
    return;
  }
  const size_t learned = table.learned_pairs();
  if (auto reply = table.match_answer(*message, datagram.source, now)) {
    count_send(counters, send_probe(*channel.socket, reply->to, reply->message, in.key));
  }
  if (table.learned_pairs() > learned) {
    kLog.info(
        "p2p: the peer's probe came from an address it never offered -- its NAT maps per destination; probing that "
        "address too",
        {{"peer", in.peer}, {"from", datagram.source}});
  }
}

}  // namespace

bool send_probe(quic::ProbeSocket& socket, const quic::SocketAddress& to, const nat::StunMessage& message,
                ByteView key) {
  auto sent = [&]() -> Result<> {
    const Bytes datagram = TRY(nat::encode(message, {}, key));
    return quic::send_raw_datagram(socket, to, datagram);
  }();
  if (!sent) kLog.debug("p2p: a probe could not be sent", {{"to", to}, {"error", sent.error()}});
  return sent.has_value();
}

void publish_outcomes(OutcomeList* list, std::vector<PairOutcome> outcomes) {
  if (list) list->set(std::move(outcomes));
}

std::optional<quic::ProbeReceiver> take_probe_channel(ProbeChannelSlot& slot) { return slot.take(); }

void return_probe_channel(ProbeChannelSlot& slot, quic::ProbeReceiver receiver) { slot.set(std::move(receiver)); }

Task<std::vector<PairOutcome>> punch(PunchInputs in, ProbeChannel& channel) {
  while (channel.receiver.try_receive()) {
  }  // an earlier punch's checks are not this one's
  const Instant start = Clock::now();
  auto elapsed = [&] { return SessionMs(static_cast<uint64_t>(std::max<int64_t>(whole_ms(Clock::now() - start), 0))); };
  nat::ProbeState table(std::move(in.pairs), SessionMs(0));
  PunchCounters counters;
  bool published = false;
  Instant next_tick = start + kPunchTick;
  for (;;) {
    const SessionMs now = elapsed();
    if (table.empty() || now.ms() >= kPunchWindowMs) break;
    if (!published && table.checks_done(now)) {
      publish_outcomes(in.outcomes.get(), table.outcomes());
      published = true;
    }
    while (auto check = table.schedule_checks(now)) {
      count_send(counters, send_probe(*channel.socket, check->to, check->message, in.key));
    }
    const auto ready = co_await first_ready(next_tick, channel.receiver);
    if (!ready) {
      next_tick += kPunchTick;
      continue;
    }
    auto datagram = channel.receiver.try_receive();
    if (!datagram) {
      if (channel.receiver.is_finished()) break;
      continue;
    }
    take_datagram(in, table, counters, channel, *datagram, elapsed());
  }
  publish_outcomes(in.outcomes.get(), table.outcomes());
  log_verdict(in, table, counters, channel.socket->dropped());
  co_return table.outcomes();
}

uint32_t best_rtt_ms(uint32_t probe_rtt_ms, std::optional<uint32_t> connection_rtt_ms) {
  return connection_rtt_ms ? std::min(probe_rtt_ms, *connection_rtt_ms) : probe_rtt_ms;
}

Task<Handshake> punch_handshake(DirectDialer dialer, quic::SocketAddress remote, std::string peer) {
  const Instant start = Clock::now();
  Handshake result{.outcome = {.addr = remote}};
  auto dialled =
      co_await within(kHandshakeLimit, dialer.endpoint.connect_with(*dialer.config, remote, remote.ip_text()));
  if (!dialled) {
    result.outcome.error = "no handshake within 3s";
  } else if (!*dialled) {
    result.outcome.error = dialled->error().chain();
  } else {
    result.connection = std::move(**dialled);
    result.outcome.completed = true;
    result.outcome.addr = result.connection->remote_address();
    result.outcome.handshake_ms = saturated_ms(Clock::now() - start);
    result.outcome.rtt_ms = saturated_ms(result.connection->stats().smoothed_rtt);
  }
  if (result.outcome.completed) {
    kLog.info("p2p: a QUIC handshake completed over the punched path", {{"peer", peer},
                                                                        {"addr", result.outcome.addr},
                                                                        {"handshake_ms", result.outcome.handshake_ms},
                                                                        {"rtt_ms", result.outcome.rtt_ms}});
  } else {
    kLog.info("p2p: no QUIC handshake over the punched path",
              {{"peer", peer}, {"addr", remote}, {"error", result.outcome.error}});
  }
  co_return result;
}

}  // namespace tavrel::paths
