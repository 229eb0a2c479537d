#include "stream/paths/direct_path_attempt.hpp"

#include <tuple>

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::paths {

std::optional<PairOutcome> chosen_pair(const std::vector<PairOutcome>& outcomes) {
  for (const PairOutcome& outcome : outcomes) {
    if (outcome.rtt_ms) return outcome;
  }
  return std::nullopt;
}

Task<void> direct_path_attempt(DirectPathContext context, quic::ProbeReceiver probes, AttemptSlots slots,
                               Sender<DirectConnection> to_loop) {
  ProbeChannel channel{.socket = context.socket, .receiver = std::move(probes)};
  const auto outcomes =
      co_await punch({.pairs = context.pairs, .key = context.key, .outcomes = slots.outcomes}, channel);
  return_probe_channel(*context.probe_slot, std::move(channel.receiver));
  const auto target = chosen_pair(outcomes);
  if (!context.dialer || !target) co_return;

  Handshake handshake = co_await punch_handshake(*context.dialer, target->pair.remote.addr, "host");
  const uint32_t rtt_ms = best_rtt_ms(*target->rtt_ms, handshake.outcome.rtt_ms);
  if (slots.handshake) slots.handshake->set(handshake.outcome);
  if (!slots.connection || !handshake.connection) co_return;
  slots.connection->set(handshake.connection);
  // A loop that has gone hands the connection back, and it is released here.
  std::ignore = to_loop.try_send(DirectConnection{.connection = std::move(*handshake.connection), .rtt_ms = rtt_ms});
}

}  // namespace tavrel::paths
