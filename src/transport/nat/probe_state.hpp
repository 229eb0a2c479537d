#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/base/ms_stamp.hpp"
#include "transport/nat/stun.hpp"
#include "transport/netinfo/candidate.hpp"

// The bookkeeping of one hole punch: which candidate pair gets the next check and when, which answer belongs to
// which check, and the pairs learned from checks that arrive from addresses the peer never offered. No input or
// output and no clock: times are milliseconds on the caller's clock. Owned by the one punch that uses it.
namespace tavrel::nat {

// How one pair fared. `rtt_ms` is present exactly when the pair has been verified.
struct PairOutcome {
  netinfo::CandidatePair pair;
  uint32_t attempts = 0;  // scheduled checks sent
  std::optional<uint32_t> rtt_ms;
  std::optional<quic::SocketAddress> peer_saw_us_at;  // the mapped address of the first answer
  uint32_t triggered = 0;                             // triggered checks sent
  uint32_t inbound = 0;                               // checks received from the pair's remote address

  friend bool operator==(const PairOutcome&, const PairOutcome&) = default;
};

// "PairOutcome { pair: ..., attempts: 1, ... }", for the log.
std::string outcome_text(const PairOutcome& outcome);
std::string outcomes_text(const std::vector<PairOutcome>& outcomes);

// A datagram to send: where, and the message.
struct Check {
  quic::SocketAddress to;
  StunMessage message;
};

inline constexpr uint64_t kCheckSpacingMs = 25;
inline constexpr uint64_t kScheduledWindowMs = 2'999;  // scheduled checks while elapsed is at most this
inline constexpr uint64_t kAnyCheckWindowMs = 3'999;   // triggered checks while elapsed is at most this
inline constexpr uint64_t kChecksDoneMs = 3'000;
inline constexpr uint32_t kScheduledChecksPerPair = 6;
inline constexpr uint32_t kTriggeredChecksPerPair = 3;
inline constexpr size_t kMostLearnedPairs = 4;
inline constexpr std::array<uint64_t, 5> kCheckWaitsMs = {100, 200, 400, 800, 1'200};

class ProbeState {
 public:
  // Every pair is due at once.
  ProbeState(std::vector<netinfo::CandidatePair> pairs, SessionMs now);

  // The next check to send, or none; at most one per 25 ms. The caller asks again until it gets none.
  std::optional<Check> schedule_checks(SessionMs now);
  // Takes in a decoded message from `source`: an answer to one of our checks, or the peer's own check, which gets
  // the reply that comes back.
  std::optional<Check> match_answer(const StunMessage& message, const quic::SocketAddress& source, SessionMs now);

  bool checks_done(SessionMs now) const;
  std::vector<PairOutcome> outcomes() const;
  // The first verified pair in table order, not the fastest.
  std::optional<PairOutcome> answered_pair() const;
  uint32_t inbound_requests() const;
  size_t learned_pairs() const { return learned_; }
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    PairOutcome outcome;
    SessionMs next_due;
    bool trigger = false;
  };
  struct Pending {
    size_t entry = 0;
    SessionMs sent;
  };
  // Seeded per table, so that a peer cannot pick ids that collide.
  struct IdHash {
    uint64_t seed = 0;
    size_t operator()(const TransactionId& id) const;
  };

  uint64_t elapsed_ms(SessionMs now) const { return now.ms_since(start_); }
  std::optional<size_t> next_triggered();
  std::optional<size_t> next_scheduled(SessionMs now);
  Check send_check(size_t entry, SessionMs now);
  void on_success(const BindingSuccess& success, const quic::SocketAddress& source, SessionMs now);
  void on_request(const quic::SocketAddress& source);

  std::vector<Entry> entries_;
  std::unordered_map<TransactionId, Pending, IdHash> pending_;
  SessionMs start_;
  SessionMs next_send_;
  size_t learned_ = 0;
};

}  // namespace tavrel::nat
