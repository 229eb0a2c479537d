#pragma once

#include <optional>
#include <string>
#include <variant>

#include "common/base/error.hpp"
#include "common/base/time.hpp"
#include "stream/media/session.hpp"
#include "stream/session/retry_schedule.hpp"
#include "stream/session/session_status.hpp"
#include "transport/quic/socket_address.hpp"

// The session task's decisions, as plain functions of what happened and the time: after an attempt, whether the
// session is over, given up or to be tried again; before the next one, how long to wait; after the wait, whether the
// network moved under a ticket that is bound to it.
namespace tavrel::session {

struct EndTask {};  // the window closed: the status stays as it is
struct BackOff {
  bool restart_clock = false;  // a session ran and lost its stream
};
using AfterAttempt = std::variant<EndTask, GaveUp, BackOff>;

// Logs the outcome as the person's log should read it.
AfterAttempt judge_attempt(const Result<media::SessionEnd>& outcome, bool from_ticket);

// A host that accepts and at once drops the stream, or always sends something this viewer cannot read, would
// otherwise be redialled every quarter of a second for ever: a lost stream restarts the back-off only when the
// session ran for a while, or when it is the first to end that quickly.
class QuickEnds {
 public:
  static constexpr Duration kQuick = 5s;

  // Whether the stream that a session lost after running `accepted_for` restarts the back-off.
  bool restarts_back_off(Duration accepted_for);

 private:
  uint32_t in_a_row_ = 0;
};

struct Wait {
  Duration delay{};
  Reconnecting status;
};
using BackOffStep = std::variant<GaveUp, Wait>;

// The wait before the next attempt, or the end once the five minutes are up. Counts the attempt.
BackOffStep plan_back_off(RetrySchedule& schedule, Instant now, double jitter);

// Where a ticket's relay is, and the local address this computer reached it from when the task started. A ticket is
// bound to the address it was granted for, so a later attempt from another one cannot succeed.
struct NetworkWatch {
  quic::SocketAddress relay;
  quic::SocketAddress local;

  // The give-up once the local address towards the relay is known and differs; logs both addresses.
  std::optional<GaveUp> check(const std::optional<quic::SocketAddress>& now_local) const;
};

}  // namespace tavrel::session
