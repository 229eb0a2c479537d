#include "stream/paths/path_choice.hpp"

#include <algorithm>
#include <format>
#include <limits>

namespace tavrel::paths {

namespace {

constexpr uint32_t kMax32 = std::numeric_limits<uint32_t>::max();

uint32_t allowance_for(uint32_t typical_ms) {
  const uint64_t product = std::min<uint64_t>(uint64_t{typical_ms} * 20, kMax32);
  return std::max<uint32_t>(static_cast<uint32_t>(product / 100), 5);
}

}  // namespace

MoveVerdict PathChoice::decide(uint32_t direct_rtt_ms, bool enabled) const {
  owner_.check();
  const std::optional<uint32_t> typical = state_.typical_relay_rtt();
  MoveVerdict verdict{.enabled = enabled, .direct_rtt_ms = direct_rtt_ms, .relayed_typical_rtt_ms = typical};
  bool fast_enough = true;
  if (typical) {
    verdict.allowance_ms = allowance_for(*typical);
    const uint64_t limit = std::min<uint64_t>(uint64_t{*typical} + *verdict.allowance_ms, kMax32);
    fast_enough = direct_rtt_ms <= limit;
  }
  verdict.move = enabled && !state_.on_direct_path() && fast_enough;
  return verdict;
}

std::optional<std::string> PathChoice::check_direct(const DirectLook& look, SessionMs now) {
  owner_.check();
  if (!state_.direct_rx_seen || look.datagrams_received > *state_.direct_rx_seen) {
    state_.direct_rx_seen = look.datagrams_received;
    state_.direct_rx_changed = now;
  }
  if (!state_.on_direct_path()) return std::nullopt;
  if (look.close_reason) return "the direct connection closed: " + *look.close_reason;
  const uint64_t silent = now.ms_since(state_.direct_rx_changed.value_or(now));
  if (silent < kDirectSilenceMs) return std::nullopt;
  return std::format("nothing arrived on the direct path for {} ms", silent);
}

void PathChoice::fell_back(SessionMs now) {
  owner_.check();
  if (!state_.on_direct_path()) return;
  state_.direct_total_ms += now.ms_since(state_.last_move.value_or(now));
  ++state_.fallbacks;
  state_.last_fallback = now;
  state_.retry_at = now.plus_ms(state_.retry_delay_ms);
}

bool PathChoice::take_redial(SessionMs now) {
  owner_.check();
  const bool due = state_.moves >= 1 && !state_.on_direct_path() && state_.retry_at && now >= *state_.retry_at;
  if (due) state_.retry_at.reset();
  return due;
}

}  // namespace tavrel::paths
