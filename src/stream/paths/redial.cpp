#include "stream/paths/redial.hpp"

#include <tuple>

#include "common/base/log.hpp"
#include "stream/paths/path_request.hpp"

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::paths {

namespace {
constexpr log::Target kLog{"vesk_media::pipeline"};
constexpr log::Target kPunchLog{"vesk_media::punch"};
}  // namespace

Task<std::optional<DirectConnection>> punch_again(const DirectPathContext& context) {
  if (!context.dialer) co_return std::nullopt;
  auto probes = take_probe_channel(*context.probe_slot);
  if (!probes) {
    kPunchLog.info("p2p: no probe channel to punch again with (the first punch is still running?)");
    co_return std::nullopt;
  }
  ProbeChannel channel{.socket = context.socket, .receiver = std::move(*probes)};
  const auto outcomes = co_await punch({.pairs = context.pairs, .key = context.key}, channel);
  return_probe_channel(*context.probe_slot, std::move(channel.receiver));
  const auto target = chosen_pair(outcomes);
  if (!target) co_return std::nullopt;
  Handshake handshake = co_await punch_handshake(*context.dialer, target->pair.remote.addr, "host");
  if (!handshake.connection) co_return std::nullopt;
  co_return DirectConnection{.connection = std::move(*handshake.connection),
                             .rtt_ms = best_rtt_ms(*target->rtt_ms, handshake.outcome.rtt_ms)};
}

Task<void> redial(std::string session_id, std::string media_token, DirectPathContext context,
                  quic::Connection media_connection, Sender<RedialReport> report) {
  kLog.info("p2p: trying the direct path again");
  RedialReport outcome;
  auto agreed = co_await ask_host(media_connection, {.lane = lanes::LaneTag::Redial,
                                                     .session_id = std::move(session_id),
                                                     .media_token = std::move(media_token),
                                                     .refused = "the host refused to try the direct path again",
                                                     .too_slow = "the host did not answer the redial within "});
  if (!agreed) {
    kLog.info("p2p: the host did not agree to try the direct path again", {{"error", agreed.error()}});
  } else {
    agreed->send.reset(0);  // the lane has said what it had to
    outcome.found = co_await punch_again(context);
    if (!outcome.found) kLog.info("p2p: no direct path answered this time; the session stays on the relay");
  }
  std::ignore = report.try_send(std::move(outcome));
}

}  // namespace tavrel::paths
