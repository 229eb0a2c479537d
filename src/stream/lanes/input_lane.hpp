#pragma once

#include <cstddef>
#include <deque>
#include <optional>

#include "stream/lanes/input_latency.hpp"
#include "stream/wire/input_event.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// The input lane's writer: the window's events go out on the lane in order, and wait in a backlog while no stream
// works, until the session hands over a stream on a new path.
namespace tavrel::lanes {

inline constexpr size_t kInputBacklogBound = 4096;

// Beyond the bound only pointer positions are dropped, oldest first: a newer one makes them moot, while a lost
// key or button release would leave the host holding it down.
class InputBacklog {
 public:
  void push(wire::InputEvent event);
  std::deque<wire::InputEvent> take_all() { return std::exchange(events_, {}); }

  bool empty() const { return events_.empty(); }
  size_t size() const { return events_.size(); }
  const std::deque<wire::InputEvent>& events() const { return events_; }

 private:
  std::deque<wire::InputEvent> events_;
};

// The lane task's state: the stream in use, if any, what waits, and what the stream took but its peer has not yet
// acknowledged. A path that dies takes those last events with it, so they wait again for the next stream; a path
// that lives on delivers them after its stream is finished.
class InputLaneWriter {
 public:
  // Measuring, it times each stamped event from the window to its first UDP packet, for the debug log.
  explicit InputLaneWriter(std::optional<quic::SendStream> current, bool measures = false)
      : current_(std::move(current)) {
    if (measures) latency_.emplace();
  }

  // Writes the event, or keeps it when something already waits or no stream works; a failed write keeps it too.
  // An event that waits is not measured: its wait is the path's change, not the lane's.
  Task<void> send_or_queue(wire::InputEvent event, std::optional<Instant> taken_at = std::nullopt);
  // A stream on the new path: the old one is finished and what waited goes out on the new one first.
  Task<void> replace(quic::SendStream stream);

  const InputBacklog& backlog() const { return backlog_; }

 private:
  struct Written {
    uint64_t end;  // the stream offset just past its frame
    wire::InputEvent event;
  };

  void forget_acknowledged();
  void note_departures();
  // The current stream's unacknowledged events wait again, ahead of whatever already waits.
  void take_back_unacknowledged();

  std::optional<quic::SendStream> current_;
  InputBacklog backlog_;
  std::deque<Written> unacknowledged_;
  std::optional<InputLatencyWatch> latency_;
};

// Runs until the window's event channel closes; replacements are always installed before further events go out.
Task<void> lane_pump(quic::SendStream first, Receiver<wire::TakenInput> events,
                     Receiver<quic::SendStream> replacements);

}  // namespace tavrel::lanes
