#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/file.hpp"
#include "common/base/thread_owner.hpp"
#include "desktop/shell/child_process.hpp"
#include "desktop/shell/session_watch.hpp"

// One viewer that the desktop started for a session, and its watch. Owned by the window's list of running sessions
// on the main thread; dropping it never ends the viewer.
namespace tavrel::shell {

class SessionProcess {
 public:
  SessionProcess(ChildProcess child, SessionWatch watch) : child_(std::move(child)), watch_(std::move(watch)) {}

  // Once a frame: cheap while the viewer runs.
  SessionPoll poll(UnixMs now_unix_ms, Instant now);

  uint32_t pid() const {
    owner_.check();
    return child_.id();
  }
  const SessionWatch& watch() const {
    owner_.check();
    return watch_;
  }

 private:
  ChildProcess child_;
  SessionWatch watch_;
  ThreadOwner owner_{"SessionProcess"};
};

struct SessionStart {
  SessionOrigin origin;
  Path program;  // client_exe_path()
  std::vector<std::string> arguments;
  std::optional<Bytes> input;  // handed on standard input with a closing line feed
  std::optional<Path> log_folder;
  bool expired_at_start = false;
  UnixMs expires_at_ms;
};

// The viewer's output goes to a new session log in the folder; a failure is the sentence to show.
std::expected<SessionProcess, std::string> start_session(SessionStart start);

}  // namespace tavrel::shell
