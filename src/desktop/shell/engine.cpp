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

}  // namespace

DesktopEngine::DesktopEngine(PrimaryInstance instance, std::optional<std::string> first_argument)
    : instance_(std::move(instance)), first_argument_(std::move(first_argument)) {}

EngineFrame DesktopEngine::frame(UnixMs now_unix_ms, Instant now) {
  owner_.check();
  EngineFrame report;
  if (auto argument = std::exchange(first_argument_, std::nullopt)) report.outside_tickets.push_back(*argument);
  take_handovers(report.outside_tickets);
  watch_sessions(now_unix_ms, now, report.ended);
  return report;
}

void DesktopEngine::take_handovers(std::vector<std::string>& tickets) {
  while (auto item = instance_.receiver().try_receive()) {
    if (!*item) continue;
    kLog.info("a ticket was handed over by another Tavrel launch");
    tickets.push_back(**item);
  }
}

EngineNote DesktopEngine::launch_ticket(const OpenedTicket& ticket, SessionOrigin origin, UnixMs now_unix_ms,
                                        bool* started) {
  owner_.check();
  const UnixMs expires(ticket.descriptor.expires_at_unix_ms);
  if (expired_past_grace(expires, now_unix_ms, kExpiredTicketGraceMs)) {
    return {std::format("This ticket expired at {}. Tickets last seconds, so download a new one from the portal "
                        "and open it straight away.",
                        format_utc(expires)),
            true};
  }
  const auto same_host = std::ranges::find_if(
      sessions_, [&](const SessionProcess& session) { return session.watch().host() == ticket.descriptor.host; });
  if (same_host != sessions_.end()) {
    return already_open_note(ticket_label(ticket.descriptor), bring_to_front(same_host->pid()));
  }
  auto session = start_session({.origin = std::move(origin),
                                .program = client_exe_path(),
                                .arguments = {"open", "-"},
                                .input = ticket.source,
                                .log_folder = env::default_log_dir(),
                                .expired_at_start = expires < now_unix_ms,
                                .expires_at_ms = expires});
  if (!session) return {session.error(), true};
  sessions_.push_back(*std::move(session));
  if (started) *started = true;
  return {std::format("Session starting for {}.", ticket_label(ticket.descriptor))};
}

EngineNote DesktopEngine::launch_broker_connect(const BrokerConnect& connect, bool* started) {
  owner_.check();
  auto session =
      start_session({.origin = {SessionOrigin::Connection{connect.id}},
                     .program = client_exe_path(),
                     .arguments = {"connect", connect.broker, connect.tenant, connect.credential, connect.desktop},
                     .log_folder = env::default_log_dir()});
  if (!session) return {session.error(), true};
  sessions_.push_back(*std::move(session));
  if (started) *started = true;
  return {std::format("Session starting for {}.", connect.name)};
}

void DesktopEngine::watch_sessions(UnixMs now_unix_ms, Instant now, std::vector<SessionEnd>& ended) {
  std::erase_if(sessions_, [&](SessionProcess& session) {
    const SessionPoll poll = session.poll(now_unix_ms, now);
    const SessionOrigin& origin = session.watch().origin();
    return std::visit(Overloaded{
                          [](const SessionPoll::Running&) { return false; },
                          [&](const SessionPoll::Ended&) {
                            kLog.info("session ended", {{"origin", origin.text()}});
                            ended.push_back({origin, std::nullopt});
                            return true;
                          },
                          [&](const SessionPoll::Failed& failed) {
                            kLog.warn("session failed", {{"origin", origin.text()}});
                            ended.push_back({origin, failed.text});
                            return true;
                          },
                      },
                      poll.outcome);
  });
}

}  // namespace tavrel::shell
