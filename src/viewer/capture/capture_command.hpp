#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/file.hpp"
#include "common/crypto/trust_roots.hpp"
#include "common/env/settings.hpp"
#include "playback/video/capture_sink.hpp"
#include "stream/lanes/clipboard_backend.hpp"
#include "stream/lanes/clipboard_limit.hpp"
#include "stream/media/session_options.hpp"
#include "stream/prefs/codec_choice.hpp"
#include "stream/prefs/viewer_prefs.hpp"
#include "stream/session/session_settings.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/socket_address.hpp"

// The development command that takes one session from a broker, writes the first picture of each host screen to a
// PNG file and ends: no window and no re-connecting. Progress goes to standard error.
namespace tavrel::capture {

// The settings that are the command's own, as the program's start-up read them.
struct CaptureSettings {
  std::optional<uint16_t> point_at;  // TAVREL_CAPTURE_POINT_AT, through parse_point_at
  uint64_t burst = 0;                // TAVREL_CAPTURE_FRAMES, through video::parse_burst_count
  bool zero_copy_asked = false;      // TAVREL_ZEROCOPY is set and not blank: the person chose the GPU path
  prefs::CodecOverride codec;        // TAVREL_CLIENT_CODEC

  static CaptureSettings of(const env::Settings& settings);
};

struct CaptureRequest {
  quic::SocketAddress broker;
  std::string tenant;
  std::string credential;  // a secret: it goes to the broker and nowhere else
  std::string desktop;
  Path output;
  std::shared_ptr<lanes::ClipboardBackend> clipboard;  // this computer's clipboard; none leaves it alone
  std::shared_ptr<const prefs::ViewerPrefs> prefs = std::make_shared<prefs::ViewerPrefs>();
  std::shared_ptr<const prefs::CodecChoice> codecs = std::make_shared<prefs::CodecChoice>();
  lanes::ClipboardLimit clipboard_setting;  // the person's own limit on the session's clipboard
  CaptureSettings settings;
};

// Runs the command on a runtime of its own, on this thread. Success means that at least one picture was saved.
Result<> run_capture_command(const crypto::TrustRoots& roots, const env::Settings& settings,
                             const session::SessionSettings& session_settings, CaptureRequest request);

// TAVREL_CAPTURE_POINT_AT: a monitor id ("+" allowed, at most 65,535), after trimming; anything else is ignored.
std::optional<uint16_t> parse_point_at(std::optional<std::string_view> value);

// Points at the middle of a monitor every 250 ms, for a host that only draws its pointer where it moves, until the
// session has dropped the channel's receiver.
Task<void> capture_pointer_task(Sender<wire::TakenInput> input, uint16_t monitor);

// The capture session's wishes: no window sizes, no frame-rate cap, no HDR10.
media::SessionOptions capture_options(const prefs::ViewerPrefs& prefs, bool chroma_444);

// How the race between the session and the first picture ended, as printed.
struct RaceOutcome {
  enum class Kind { Captured, TimedOut, SessionFailed, SessionEnded };
  Kind kind;
  std::string detail;  // the error's chain, or the packet count
};
std::string outcome_line(const RaceOutcome& outcome);

// The command's verdict from what the decode thread left: the saved files by monitor, or why there are none.
Result<std::vector<std::string>> capture_result(const video::CaptureSink& sink);

}  // namespace tavrel::capture
