#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"
#include "desktop/shell/instance.hpp"
#include "desktop/shell/session_process.hpp"
#include "desktop/shell/ticket_argument.hpp"

// The desktop program's work between frames, without its view: the tickets that come from outside (the command
// line, later launches) are collected, tickets are opened in viewers, and the running viewers are watched. The
// window drives it once a frame, decides what to do with each outside ticket, and shows what it reports. Owned by
// the main thread.
namespace tavrel::shell {

struct SessionEnd {
  SessionOrigin origin;
  std::optional<std::string> failure;  // none when the session ended normally
};

// A saved machine on a development broker, which the viewer's `connect` command reaches with a credential of the
// environment's and no sign-in.
struct BrokerConnect {
  std::string id;  // the saved connection's
  std::string name;
  std::string broker;  // host:port
  std::string tenant;
  std::string credential;
  std::string desktop;
};

// What one frame brought.
struct EngineFrame {
  std::vector<std::string> outside_tickets;  // in the order they came
  std::vector<SessionEnd> ended;
};

// Whether a ticket's expiry lies more than the grace before now; no expiry, however far off, wraps round.
inline bool expired_past_grace(UnixMs expires_unix_ms, UnixMs now_unix_ms, uint64_t grace_ms) {
  return now_unix_ms.ms_since(expires_unix_ms) > grace_ms;
}

class DesktopEngine {
 public:
  // A ticket older than this by this computer's clock is not handed to a viewer at all.
  static constexpr uint64_t kExpiredTicketGraceMs = 300'000;

  DesktopEngine(PrimaryInstance instance, std::optional<std::string> first_argument);

  EngineFrame frame(UnixMs now_unix_ms, Instant now);

  // Starts a viewer for the ticket, or brings the one already showing its host to the front. `started` is set when
  // a new viewer runs.
  EngineNote launch_ticket(const OpenedTicket& ticket, SessionOrigin origin, UnixMs now_unix_ms,
                           bool* started = nullptr);

  // Starts a viewer on the development broker. `started` is set when a new viewer runs.
  EngineNote launch_broker_connect(const BrokerConnect& connect, bool* started = nullptr);

  const RepaintHandle& repaint() const {
    owner_.check();
    return instance_.repaint();
  }
  const std::vector<SessionProcess>& sessions() const {
    owner_.check();
    return sessions_;
  }

 private:
  void take_handovers(std::vector<std::string>& tickets);
  void watch_sessions(UnixMs now_unix_ms, Instant now, std::vector<SessionEnd>& ended);

  PrimaryInstance instance_;
  std::optional<std::string> first_argument_;  // taken in the first frame
  std::vector<SessionProcess> sessions_;       // in start order
  ThreadOwner owner_{"DesktopEngine"};
};

}  // namespace tavrel::shell
