#pragma once

#include <chrono>
#include <optional>

#include "common/base/time.hpp"

namespace tavrel::media {

// Once the host's stream is over, a session whose video or sound comes in datagrams goes on only while they come.
// The stream carried the host's End and Error, so a host that dropped it and sends nothing more would otherwise
// leave the session, and the picture, frozen until the window closed: after `kQuiet` without a datagram it ends,
// and the session reconnects as after any ended stream.
class DatagramsAfterStream {
 public:
  static constexpr Duration kQuiet = std::chrono::seconds(3);

  void stream_over(Instant now) { since_ = now; }
  void datagram(Instant now) {
    if (since_) since_ = now;
  }
  bool quiet(Instant now) const { return since_ && now - *since_ >= kQuiet; }

 private:
  std::optional<Instant> since_;  // the stream's end, or the last datagram after it
};

}  // namespace tavrel::media
