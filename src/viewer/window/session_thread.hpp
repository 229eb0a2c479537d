#pragma once

#include <cstdint>
#include <memory>

#include "common/crypto/trust_roots.hpp"
#include "stream/session/session_task.hpp"
#include "viewer/window/session_link.hpp"

// The thread that runs one session window's session: a runtime of its own, blocked on the session task until the
// session is over. The window meets it only in the shared link.
namespace tavrel::window {

// Everything the thread takes with it; it owns its share until it ends.
struct SessionStart {
  session::SessionSource source;
  std::shared_ptr<const crypto::TrustRoots> roots;
  SessionLink link;
};

// Starts the detached thread with the size the host is first asked for. A thread that cannot start, or a session
// that fails inside, shows in the link's status and error; `link.done` is finished either way.
void start_session_thread(SessionStart start, uint32_t width, uint32_t height);

// The thread's body, also run by the tests on a thread of theirs.
void session_thread_main(SessionStart start);

// Shown when the session stops on a fault of its own.
void show_session_failure(const SessionLink& link, std::string text);

}  // namespace tavrel::window
