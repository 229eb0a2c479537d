#include "desktop/shell/engine.hpp"

#include <algorithm>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/env/folders.hpp"
#include "desktop/shell/focus.hpp"
#include "desktop/shell/viewer_path.hpp"

namespace tavrel::shell {
namespace {

constexpr log::Target kLog{"tavrel"};

// What the window would show beside the ticket or the session.
void note(std::string_view text, bool warn) {
  warn ? kLog.warn("window: a note for the person", {{"text", text}})
       : kLog.info("window: a note for the person", {{"text", text}});
}

}  // namespace

DesktopEngine::DesktopEngine(PrimaryInstance instance, std::optional<std::string> first_argument)
    : instance_(std::move(instance)), first_argument_(std::move(first_argument)) {}

void DesktopEngine::frame(uint64_t now_unix_ms, Instant now) {
  if (auto argument = std::exchange(first_argument_, std::nullopt)) open_outside_ticket(*argument, now_unix_ms);
  take_handovers(now_unix_ms);
  watch_sessions(now_unix_ms, now);
}

void DesktopEngine::take_handovers(uint64_t now_unix_ms) {
  while (auto item = instance_.receiver().try_receive()) {
    if (!*item) continue;
    kLog.info("a ticket was handed over by another Tavrel launch");
    open_outside_ticket(**item, now_unix_ms);
  }
}

void DesktopEngine::open_outside_ticket(std::string_view text, uint64_t now_unix_ms) {
  auto opened = read_ticket_argument(text);
  if (!opened) return note(opened.error().text(), true);
  launch_ticket(*opened, {SessionOrigin::Ticket{}}, now_unix_ms);
}

void DesktopEngine::launch_ticket(const OpenedTicket& ticket, SessionOrigin origin, uint64_t now_unix_ms) {
  const uint64_t expires = ticket.descriptor.expires_at_unix_ms;
  if (expires + kExpiredTicketGraceMs < now_unix_ms) {
    return note(std::format("This ticket expired at {}. Tickets last seconds, so download a new one from the portal "
                            "and open it straight away.",
                            format_utc(expires)),
                true);
  }
  const auto same_host = std::ranges::find_if(
      sessions_, [&](const SessionProcess& session) { return session.watch().host() == ticket.descriptor.host; });
  if (same_host != sessions_.end()) {
    bring_to_front(same_host->pid());
    return note(std::format("{} is already open, so its window was brought to the front instead of opening another.",
                            ticket_label(ticket.descriptor)),
                false);
  }
  auto started = start_session({.origin = std::move(origin),
                                .program = client_exe_path(),
                                .arguments = {"open", "-"},
                                .input = ticket.source,
                                .log_folder = env::default_log_dir(),
                                .expired_at_start = expires < now_unix_ms,
                                .expires_at_ms = expires});
  if (!started) return note(started.error(), true);
  sessions_.push_back(*std::move(started));
  note(std::format("Session starting for {}.", ticket_label(ticket.descriptor)), false);
}

void DesktopEngine::watch_sessions(uint64_t now_unix_ms, Instant now) {
  std::erase_if(sessions_, [&](SessionProcess& session) {
    const SessionPoll poll = session.poll(now_unix_ms, now);
    return std::visit(Overloaded{
                          [](const SessionPoll::Running&) { return false; },
                          [&](const SessionPoll::Ended&) {
                            kLog.info("session ended", {{"origin", session.watch().origin().text()}});
                            return true;
                          },
                          [&](const SessionPoll::Failed& failed) {
                            kLog.warn("session failed", {{"origin", session.watch().origin().text()}});
                            note(failed.text, true);
                            return true;
                          },
                      },
                      poll.outcome);
  });
}

}  // namespace tavrel::shell
