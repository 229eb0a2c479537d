#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/base/error.hpp"
#include "common/crypto/trust_roots.hpp"
#include "common/env/settings.hpp"
#include "stream/session/session_task.hpp"

// The viewer's windows, run on the calling thread until the person closes them. Success when the window ended
// normally, whatever became of the session; an error when the window could not run or could not show its pictures.
namespace tavrel::window {

// The client area a session window opens with, in points.
inline constexpr uint32_t kSessionWidth = 1280;
inline constexpr uint32_t kSessionHeight = 720;

struct SessionWindowRequest {
  session::SessionSource source;
  std::optional<std::string> display_name;  // the ticket's name for the desktop, if it gave one
  uint32_t width = kSessionWidth;
  uint32_t height = kSessionHeight;
};

// The session may outlive the window by a little: it shares the roots, and the settings are the process's, which
// its start-up read and which last as long as it does.
Result<> run_session_window(std::shared_ptr<const crypto::TrustRoots> roots, const env::Settings& settings,
                            SessionWindowRequest request);

// Without arguments: a moving picture that travels the session's decoding and drawing path, with no network.
Result<> run_demo_window(const env::Settings& settings, uint32_t width, uint32_t height);

}  // namespace tavrel::window
