#pragma once

#include <cstdint>
#include <optional>

#include "common/base/time.hpp"

// The echo that measures the round trip through the whole media path, host included: at most one in flight, one
// that has not come back in 5 s is forgotten. Time comes in as an argument; on the session's task.
namespace tavrel::link {

class EchoExchange {
 public:
  // The token to send now, if no echo is in flight. The caller reports a written one with sent().
  std::optional<uint64_t> due(Instant now);
  void sent(uint64_t token, Instant now) { in_flight_ = InFlight{token, now}; }
  // The round trip in whole milliseconds when the reply is the one in flight. Either way none is in flight after.
  std::optional<uint32_t> on_reply(uint64_t token, Instant now);
  // The media changed path: a reply to the echo in flight would time neither path.
  void forget() { in_flight_.reset(); }

  std::optional<uint32_t> last_rtt_ms() const { return last_rtt_ms_; }

 private:
  struct InFlight {
    uint64_t token;
    Instant sent;
  };

  uint64_t next_token_ = 0;
  std::optional<InFlight> in_flight_;
  std::optional<uint32_t> last_rtt_ms_;
};

}  // namespace tavrel::link
