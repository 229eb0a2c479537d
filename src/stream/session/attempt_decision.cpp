#include "stream/session/attempt_decision.hpp"

#include "common/base/log.hpp"
#include "stream/session/failure_text.hpp"
#include "stream/session/relay_failure.hpp"

namespace tavrel::session {
namespace {

constexpr log::Target kLog{"vesk_client"};

AfterAttempt judge_end(const media::SessionEnd& end) {
  using Kind = media::SessionEnd::Kind;
  switch (end.kind) {
    case Kind::WindowClosed:
      kLog.info("session ended: window closed locally");
      return EndTask{};
    case Kind::HostEnded:
      kLog.info("session ended: the host ended the session");
      return GaveUp{"the host ended the session"};
    case Kind::HostError:
      // Quoted, as the host chose it: it cannot pass for more of the line than its own text.
      kLog.warn(std::format("session ended: host reported an error: {}", in_quotes(end.host_text)));
      return GaveUp{end.host_text};
    case Kind::StreamEnded:
      return BackOff{.restart_clock = true};
  }
  return BackOff{.restart_clock = true};
}

AfterAttempt judge_error(const Error& error, bool from_ticket) {
  if (auto reason = explain_session_error(error, from_ticket)) {
    // The person's text may carry a peer's (a broker's refusal): written as a value, it cannot pass for a field.
    kLog.error(std::format("session ended: {}", log::value_text(*reason)), {{"error", error}});
    return GaveUp{std::move(*reason)};
  }
  if (is_network_changed(error)) {
    kLog.error(std::format("session ended: {}", kNetworkChangedText));
    return GaveUp{std::string(kNetworkChangedText)};
  }
  // The chain may end in the host's own text ("media rejected: ..."), written as a value so that it cannot pass for
  // a field.
  kLog.warn(std::format("media session failed: {}", log::value_text(error.chain())));
  return BackOff{};
}

}  // namespace

AfterAttempt judge_attempt(const Result<media::SessionEnd>& outcome, bool from_ticket) {
  return outcome ? judge_end(*outcome) : judge_error(outcome.error(), from_ticket);
}

bool QuickEnds::restarts_back_off(Duration accepted_for) {
  if (accepted_for >= kQuick) {
    in_a_row_ = 0;
    return true;
  }
  if (++in_a_row_ < 2) return true;
  kLog.info("session ended moments after the host accepted it, again; backing off as after a failure",
            {{"ran_ms", std::chrono::duration_cast<std::chrono::milliseconds>(accepted_for).count()},
             {"in_a_row", in_a_row_}});
  return false;
}

BackOffStep plan_back_off(RetrySchedule& schedule, Instant now, double jitter) {
  const Duration elapsed = now - schedule.started;
  if (std::chrono::floor<std::chrono::seconds>(elapsed) >= kGiveUpAfter) {
    return GaveUp{std::format("couldn't reconnect within {}", minutes_and_seconds(kGiveUpAfter))};
  }
  const auto delay = schedule.next_delay(jitter);
  if (!delay) return GaveUp{"retry schedule exhausted"};
  return Wait{.delay = *delay,
              .status = {.attempt = schedule.attempts, .elapsed = elapsed, .limit = kGiveUpAfter, .delay = *delay}};
}

std::optional<GaveUp> NetworkWatch::check(const std::optional<quic::SocketAddress>& now_local) const {
  if (!now_local || (now_local->family == local.family && now_local->ip == local.ip)) return std::nullopt;
  kLog.error(std::format("session ended: {}", kNetworkChangedText),
             {{"from", local.ip_text()}, {"to", now_local->ip_text()}});
  return GaveUp{std::string(kNetworkChangedText)};
}

}  // namespace tavrel::session
