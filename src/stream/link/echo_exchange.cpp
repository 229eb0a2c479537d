#include "stream/link/echo_exchange.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "common/base/log.hpp"

namespace tavrel::link {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};
constexpr auto kForgetAfter = 5s;

}  // namespace

std::optional<uint64_t> EchoExchange::due(Instant now) {
  if (in_flight_ && std::chrono::floor<std::chrono::seconds>(now - in_flight_->sent) >= kForgetAfter) {
    in_flight_.reset();
  }
  if (in_flight_) return std::nullopt;
  return ++next_token_;
}

std::optional<uint32_t> EchoExchange::on_reply(uint64_t token, Instant now) {
  const auto taken = std::exchange(in_flight_, std::nullopt);
  if (!taken) return std::nullopt;
  if (taken->token != token) {
    kLog.trace("stale echo reply", {{"token", token}, {"sent_token", taken->token}});
    return std::nullopt;
  }
  const int64_t elapsed = std::max<int64_t>(whole_ms(now - taken->sent), 0);
  last_rtt_ms_ = static_cast<uint32_t>(std::min<int64_t>(elapsed, std::numeric_limits<uint32_t>::max()));
  return last_rtt_ms_;
}

}  // namespace tavrel::link
