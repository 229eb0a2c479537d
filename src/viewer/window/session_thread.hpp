#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "common/crypto/trust_roots.hpp"
#include "common/env/settings.hpp"
#include "playback/video/early_codec_check.hpp"
#include "stream/session/session_task.hpp"
#include "viewer/window/session_link.hpp"
#include "viewer/window/window_pieces.hpp"

// The thread that runs one session window's session: a runtime of its own, blocked on the session task until the
// session is over. The window meets it only in the shared link.
namespace tavrel::window {

// How many started session threads have not ended yet. A process that ends with one still running must not tear
// down what it may be using. The program's start-up makes one and hands it to every thread; any thread.
class SessionThreads {
 public:
  size_t running() const { return running_.load(); }
  void started() { running_.fetch_add(1); }
  void ended() { running_.fetch_sub(1); }

 private:
  std::atomic<size_t> running_{0};
};

// Everything the thread takes with it; it owns its share until it ends.
struct SessionStart {
  session::SessionSource source;
  std::shared_ptr<const crypto::TrustRoots> roots;
  const PieceSettings& settings;                     // the process's, which outlive every thread
  const session::SessionSettings& session_settings;  // the process's too
  SessionLink link;
  std::optional<video::EarlyCodecCheck> first_codecs;  // the first attempt's codec check, when it began at launch
  // The process's count, which holds this thread from its start to its end.
  std::shared_ptr<SessionThreads> threads = std::make_shared<SessionThreads>();
};

// Starts the detached thread with the size the host is first asked for. A thread that cannot start, or a session
// that fails inside, shows in the link's status and error; `link.done` is finished either way.
void start_session_thread(SessionStart start, uint32_t width, uint32_t height);

// How long a closed window waits for a connected session's end. Such a session says goodbye to the host on its own
// and takes up to about 2 seconds for the host's last words; after that it is cancelled, and unwinds at once.
inline constexpr Duration kGoodbyeWait = std::chrono::seconds(3);
inline constexpr Duration kCancelWait = std::chrono::seconds(1);

// The window is gone: a connected session sees its input close and ends; one still connecting, waiting to try
// again, or slow to say goodbye is cancelled. False when the thread did not even unwind: it is left to the
// process's exit.
bool let_session_go(const SessionLink& link, Duration goodbye, Duration cancel);

// Shown when the session stops on a fault of its own.
void show_session_failure(const SessionLink& link, std::string text);

}  // namespace tavrel::window
