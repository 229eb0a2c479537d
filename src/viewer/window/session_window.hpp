#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "common/base/error.hpp"
#include "common/crypto/trust_roots.hpp"
#include "common/env/settings.hpp"
#include "playback/video/zero_copy.hpp"
#include "stream/lanes/clipboard_limit.hpp"
#include "stream/prefs/codec_choice.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "stream/session/session_task.hpp"
#include "viewer/window/session_thread.hpp"

// The viewer's windows, run on the calling thread until the person closes them. Success when the window ended
// normally, whatever became of the session; an error when the window could not run or could not show its pictures.
namespace tavrel::window {

// The client area a session window opens with, in points.
inline constexpr uint32_t kSessionWidth = 1280;
inline constexpr uint32_t kSessionHeight = 720;

struct SessionWindowRequest {
  session::SessionSource source;
  std::optional<std::string> display_name;  // the ticket's name for the desktop, if it gave one
  lanes::ClipboardLimit clipboard_ticket;   // the ticket's clipboard permission, if it gave one
  uint32_t width = kSessionWidth;
  uint32_t height = kSessionHeight;
};

// What the program's start-up made once for the whole process, which its windows and their sessions share. A
// session may outlive its window by a little: it shares the roots and the preferences, and the settings are the
// process's, which last as long as it does.
struct ViewerProcess {
  std::shared_ptr<const crypto::TrustRoots> roots;
  const env::Settings& settings;
  session::SessionSettings session_settings;  // made from the settings once, for every session
  PieceSettings pieces;                       // the same, for every session's decoders, codecs and sound
  std::optional<bool> hdr_switch;             // TAVREL_HDR as a switch
  bool surface_10bit = true;                  // TAVREL_SURFACE_10BIT, through present::surface_ten_bit_wanted
  std::shared_ptr<prefs::ViewerPrefs> prefs;
  std::shared_ptr<prefs::CodecChoice> codecs;
  lanes::ClipboardLimit clipboard_setting;  // the person's own limit on every session's clipboard
  // The session threads still running, which the program asks about as it exits.
  std::shared_ptr<SessionThreads> session_threads = std::make_shared<SessionThreads>();
  // Refused by any window's presenter that cannot open a decoder's texture; every decoder of the process reads it.
  std::shared_ptr<video::ZeroCopyRefusal> zero_copy_refusal = std::make_shared<video::ZeroCopyRefusal>();
};

Result<> run_session_window(const ViewerProcess& process, SessionWindowRequest request);

// Without arguments: a moving picture that travels the session's decoding and drawing path, with no network.
Result<> run_demo_window(const ViewerProcess& process, uint32_t width, uint32_t height);

}  // namespace tavrel::window
