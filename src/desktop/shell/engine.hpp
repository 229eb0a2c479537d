#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/base/time.hpp"
#include "desktop/shell/instance.hpp"
#include "desktop/shell/session_process.hpp"
#include "desktop/shell/ticket_argument.hpp"

// The desktop program's work between frames, without its view: tickets handed over by later launches or given on the
// command line are opened in viewers, and the running viewers are watched. The window drives it once a frame and
// shows what it reports; until the window exists, a bare message loop does. Owned by the main thread.
namespace tavrel::shell {

class DesktopEngine {
 public:
  // A ticket older than this by this computer's clock is not handed to a viewer at all.
  static constexpr uint64_t kExpiredTicketGraceMs = 300'000;

  DesktopEngine(PrimaryInstance instance, std::optional<std::string> first_argument);

  void frame(uint64_t now_unix_ms, Instant now);

  // A ticket from outside: a file path or a link.
  void open_outside_ticket(std::string_view text, uint64_t now_unix_ms);
  void launch_ticket(const OpenedTicket& ticket, SessionOrigin origin, uint64_t now_unix_ms);

  const RepaintHandle& repaint() const { return instance_.repaint(); }
  const std::vector<SessionProcess>& sessions() const { return sessions_; }

 private:
  void take_handovers(uint64_t now_unix_ms);
  void watch_sessions(uint64_t now_unix_ms, Instant now);

  PrimaryInstance instance_;
  std::optional<std::string> first_argument_;  // taken in the first frame
  std::vector<SessionProcess> sessions_;       // in start order
};

}  // namespace tavrel::shell
