#include "desktop/shell/session_process.hpp"

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "common/env/session_log.hpp"

namespace tavrel::shell {
namespace {

constexpr log::Target kLog{"tavrel::launch"};

std::optional<env::SessionLog> open_log(const std::optional<Path>& folder) {
  if (!folder) return std::nullopt;
  auto log = env::open_session_log(*folder, "session-");
  if (!log) {
    kLog.warn(std::format("session log unavailable: {}", log.error()), {{"dir", *folder}});
    return std::nullopt;
  }
  return *std::move(log);
}

void hand_over(ChildProcess& child, const Bytes& input) {
  static constexpr uint8_t kLineFeed[] = {'\n'};
  auto written = child.write_input(input).and_then([&] { return child.write_input(kLineFeed); });
  if (!written) kLog.warn("could not hand the ticket to the session", {{"error", written.error().chain()}});
}

}  // namespace

SessionPoll SessionProcess::poll(UnixMs now_unix_ms, Instant now) {
  owner_.check();
  const auto exited = child_.exit_code();
  if (!exited) return {SessionPoll::Failed{std::format("Lost track of the session: {}", exited.error())}};
  if (!*exited) {
    watch_.while_running(now);
    return {SessionPoll::Running{}};
  }
  return watch_.on_exit(**exited, now_unix_ms);
}

std::expected<SessionProcess, std::string> start_session(SessionStart start) {
  auto log = open_log(start.log_folder);
  const ChildSpec spec{
      .program = start.program,
      .arguments = start.arguments,
      .environment_additions = {{"NO_COLOR", "1"}, {"TAVREL_CLIENT_LOG_DIR", "off"}},
      .input = start.input ? ChildSpec::Input::Pipe : ChildSpec::Input::Null,
      .output = log ? ChildSpec::Output::ToFile : ChildSpec::Output::Null,
      .output_file = log ? &log->file : nullptr,
  };
  auto child = ChildProcess::start(spec);
  if (!child) {
    if (child.error().find<OutputNotShared>()) return std::unexpected(child.error().message());
    return std::unexpected(std::format("Could not start {}: {}. It should be installed beside Tavrel.",
                                       path_text(start.program), child.error()));
  }
  if (start.input) hand_over(*child, *start.input);
  child->close_input();

  std::optional<Path> log_path;
  if (log) log_path = log->path;
  kLog.info("session launched", {{"pid", child->id()}, {"log", log_path}, {"origin", start.origin.text()}});
  SessionWatch watch(std::move(start.origin), std::move(log_path), Clock::now(), start.expired_at_start,
                     start.expires_at_ms);
  return SessionProcess(*std::move(child), std::move(watch));
}

}  // namespace tavrel::shell
