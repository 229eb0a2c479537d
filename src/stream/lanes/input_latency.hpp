#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"
#include "transport/quic/connection.hpp"

// How long the person's input waits between the window taking its message and the input lane's bytes for it first
// leaving in a UDP packet: the hand-over to the session's thread, the lane, and the connection's queues. Plain data,
// owned by the lane's task.
namespace tavrel::lanes {

struct InputLatencyReport {
  uint32_t p50_us = 0;
  uint32_t p99_us = 0;
  uint32_t events = 0;
};

class InputLatencyWatch {
 public:
  static constexpr uint32_t kEvents = 200;  // events to a report, at most

  explicit InputLatencyWatch(uint32_t per_report = kEvents);

  // An event whose frame on the lane's stream ends at offset `end`; the window took its message at `taken_at`.
  void on_written(uint64_t end, Instant taken_at);
  // The stream's latest departure: every waiting event that it covers has left, at its time, and counts once. The
  // lane looks at each event it handles; should two of its packets leave between two looks, the earlier events
  // take the later time, so the figure can err long, never short. A report once kEvents more have counted.
  std::optional<InputLatencyReport> on_departed(const quic::Departure& departed);
  // A new stream: its offsets begin again, and what the old one had not sent is not measured.
  void restart() {
    owner_.check();
    waiting_.clear();
  }

 private:
  struct Waiting {
    uint64_t end;
    Instant taken_at;
  };

  std::deque<Waiting> waiting_;
  uint32_t per_report_;
  std::array<uint32_t, kEvents> samples_us_{};
  uint32_t count_ = 0;
  ThreadOwner owner_{"InputLatencyWatch"};
};

}  // namespace tavrel::lanes
