#include "transport/nat/probe_state.hpp"

#include <algorithm>
#include <format>
#include <limits>

#include "common/base/process.hpp"

namespace tavrel::nat {

namespace {

uint64_t random_seed() {
  std::array<uint8_t, 8> bytes{};
  fill_random(bytes);
  uint64_t seed = 0;
  for (uint8_t byte : bytes) seed = seed << 8 | byte;
  return seed;
}

template <class T>
std::string optional_text(const std::optional<T>& value) {
  return value ? std::format("Some({})", *value) : std::string("None");
}

}  // namespace

std::string outcome_text(const PairOutcome& outcome) {
  return std::format(
      "PairOutcome {{ pair: CandidatePair {{ local: {}, remote: {} }}, attempts: {}, rtt_ms: {}, peer_saw_us_at: {}, "
      "triggered: {}, inbound: {} }}",
      outcome.pair.local, outcome.pair.remote, outcome.attempts, optional_text(outcome.rtt_ms),
      optional_text(outcome.peer_saw_us_at), outcome.triggered, outcome.inbound);
}

std::string outcomes_text(const std::vector<PairOutcome>& outcomes) {
  std::string text = "[";
  for (const PairOutcome& outcome : outcomes) {
    if (text.size() > 1) text += ", ";
    text += outcome_text(outcome);
  }
  return text + "]";
}

size_t ProbeState::IdHash::operator()(const TransactionId& id) const {
  // FNV-1a over the seed's bytes and then the id's.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (int shift = 0; shift < 64; shift += 8) hash = (hash ^ (seed >> shift & 0xff)) * 0x100000001b3ull;
  for (uint8_t byte : id) hash = (hash ^ byte) * 0x100000001b3ull;
  return static_cast<size_t>(hash);
}

ProbeState::ProbeState(std::vector<netinfo::CandidatePair> pairs, SessionMs now)
    : pending_(0, IdHash{random_seed()}), start_(now), next_send_(now) {
  entries_.reserve(pairs.size() + kMostLearnedPairs);
  for (const auto& pair : pairs) entries_.push_back({.outcome = {.pair = pair}, .next_due = now});
}

std::optional<Check> ProbeState::schedule_checks(SessionMs now) {
  if (entries_.empty() || elapsed_ms(now) > kAnyCheckWindowMs || now < next_send_) return std::nullopt;
  if (auto index = next_triggered()) {
    Entry& entry = entries_[*index];
    entry.trigger = false;
    ++entry.outcome.triggered;
    return send_check(*index, now);
  }
  if (elapsed_ms(now) > kScheduledWindowMs) return std::nullopt;
  const auto index = next_scheduled(now);
  if (!index) return std::nullopt;
  Entry& entry = entries_[*index];
  const uint32_t before = entry.outcome.attempts++;
  if (before < kCheckWaitsMs.size()) entry.next_due = now.plus_ms(kCheckWaitsMs[before]);
  return send_check(*index, now);
}

std::optional<size_t> ProbeState::next_triggered() {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (!entries_[i].outcome.rtt_ms && entries_[i].trigger) return i;
  }
  return std::nullopt;
}

std::optional<size_t> ProbeState::next_scheduled(SessionMs now) {
  std::optional<size_t> best;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& entry = entries_[i];
    const bool eligible =
        !entry.outcome.rtt_ms && entry.outcome.attempts < kScheduledChecksPerPair && now >= entry.next_due;
    if (eligible && (!best || entry.outcome.attempts < entries_[*best].outcome.attempts)) best = i;
  }
  return best;
}

Check ProbeState::send_check(size_t entry, SessionMs now) {
  const TransactionId id = random_transaction_id();
  pending_[id] = {.entry = entry, .sent = now};
  next_send_ = now.plus_ms(kCheckSpacingMs);
  return {.to = entries_[entry].outcome.pair.remote.addr, .message = BindingRequest{id}};
}

std::optional<Check> ProbeState::match_answer(const StunMessage& message, const quic::SocketAddress& source,
                                              SessionMs now) {
  if (const auto* success = std::get_if<BindingSuccess>(&message)) {
    on_success(*success, source, now);
    return std::nullopt;
  }
  const auto& request = std::get<BindingRequest>(message);
  if (pending_.contains(request.transaction)) return std::nullopt;  // our own check, come back to us
  on_request(source);
  return Check{.to = source, .message = BindingSuccess{.mapped = source, .transaction = request.transaction}};
}

void ProbeState::on_success(const BindingSuccess& success, const quic::SocketAddress& source, SessionMs now) {
  const auto found = pending_.find(success.transaction);
  if (found == pending_.end()) return;
  const Pending pending = found->second;
  pending_.erase(found);
  PairOutcome& outcome = entries_[pending.entry].outcome;
  if (outcome.pair.remote.addr != source || outcome.rtt_ms) return;
  const uint64_t rtt = now.ms_since(pending.sent);
  outcome.rtt_ms = static_cast<uint32_t>(std::min<uint64_t>(rtt, std::numeric_limits<uint32_t>::max()));
  outcome.peer_saw_us_at = success.mapped;
}

void ProbeState::on_request(const quic::SocketAddress& source) {
  const auto known =
      std::ranges::find_if(entries_, [&](const Entry& e) { return e.outcome.pair.remote.addr == source; });
  if (known != entries_.end()) {
    ++known->outcome.inbound;
    if (!known->outcome.rtt_ms && known->outcome.triggered < kTriggeredChecksPerPair) known->trigger = true;
    return;
  }
  if (learned_ >= kMostLearnedPairs) return;
  const auto local =
      std::ranges::find_if(entries_, [&](const Entry& e) { return e.outcome.pair.local.addr.family == source.family; });
  if (local == entries_.end()) return;
  netinfo::CandidatePair pair{.local = local->outcome.pair.local,
                              .remote = {.kind = netinfo::CandidateKind::PeerReflexive, .addr = source}};
  // A learned pair only ever gets triggered checks.
  entries_.push_back({.outcome = {.pair = pair, .inbound = 1},
                      .next_due = SessionMs(std::numeric_limits<uint64_t>::max()),
                      .trigger = true});
  ++learned_;
}

bool ProbeState::checks_done(SessionMs now) const {
  return elapsed_ms(now) >= kChecksDoneMs || entries_.empty() ||
         std::ranges::all_of(entries_, [](const Entry& e) { return e.outcome.rtt_ms.has_value(); });
}

std::vector<PairOutcome> ProbeState::outcomes() const {
  std::vector<PairOutcome> all;
  all.reserve(entries_.size());
  for (const Entry& entry : entries_) all.push_back(entry.outcome);
  return all;
}

std::optional<PairOutcome> ProbeState::answered_pair() const {
  for (const Entry& entry : entries_) {
    if (entry.outcome.rtt_ms) return entry.outcome;
  }
  return std::nullopt;
}

uint32_t ProbeState::inbound_requests() const {
  uint32_t total = 0;
  for (const Entry& entry : entries_) total += entry.outcome.inbound;
  return total;
}

}  // namespace tavrel::nat
