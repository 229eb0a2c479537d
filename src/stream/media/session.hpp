#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "common/base/video_codec.hpp"
#include "stream/link/media_handles.hpp"
#include "stream/media/session_options.hpp"
#include "stream/paths/direct_path_plan.hpp"
#include "stream/sinks/video_sink.hpp"
#include "stream/sinks/window_links.hpp"
#include "stream/sound/audio_receiver.hpp"
#include "stream/sound/audio_setup.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// One connected session with the host, from the greeting to the last byte.
namespace tavrel::media {

// How a session that ran ended.
struct SessionEnd {
  enum class Kind {
    WindowClosed,  // the window's input channel closed
    HostEnded,     // the host sent End
    HostError,     // the host sent Error; `host_text` holds its text
    StreamEnded,   // the host's messages stopped without End or Error, or the decode thread went away
    Last = StreamEnded,
  };
  Kind kind = Kind::StreamEnded;
  std::string host_text;

  bool operator==(const SessionEnd&) const = default;
};

std::string_view kind_name(SessionEnd::Kind kind);  // "WindowClosed", ...

// The session's counters, for the log and the tests.
struct SessionSummary {
  uint64_t video_packets = 0;
  uint64_t video_bytes = 0;
  uint64_t decoded = 0;
  uint64_t decode_failures = 0;
  uint64_t backlog_dropped = 0;
  uint64_t late = 0;
  uint64_t late_superseded = 0;
  uint64_t unadvertised = 0;
  uint64_t unoffered = 0;  // packets of the test codec, which Hello did not offer
  uint64_t rate_limited = 0;
  uint64_t keyframes_asked = 0;
  uint64_t clipboard_sent = 0;
  uint64_t audio_dropped = 0;  // the host's audio, in a session without an audio decoder
  sound::AudioSummary audio;
  uint64_t echo_replies_dropped = 0;
  uint64_t clipboard_dropped = 0;  // the host's clipboard updates to a session that leaves the clipboard alone
  uint64_t most_messages_waiting = 0;
  uint64_t decoder_stalls = 0;           // video packets that found the decode channel full
  uint64_t datagram_frames_skipped = 0;  // frames that never completed from their datagrams
  Duration accepted_for{};               // from the host's acceptance to the end of the session
};

struct SessionOutcome {
  SessionEnd end;
  SessionSummary summary;
};

struct SessionInputs {
  quic::SendStream control_send;  // the media stream
  quic::RecvStream control_recv;
  std::optional<quic::Connection> connection;  // absent on a plain relay route without datagrams
  link::MediaHandles handles;
  paths::DirectPathPlan plan;
  std::optional<paths::RelaySessionFacts> relay;  // on relayed routes
  std::string session_id;
  std::string media_token;
  SessionOptions options;
  std::vector<CodecSupport> codecs;  // in order of preference
  sound::AudioSetup audio;
  sinks::WindowLinks window;
  std::shared_ptr<sinks::VideoSink> video;  // where the decode thread hands each monitor's packets
};

// Greets the host, checks its acceptance and runs until the host ends the session, its messages stop or the window
// goes away. Fails only when the greeting or the acceptance does. On the session's runtime; the decode thread it
// starts is joined before it returns, and also when the operation is dropped.
Task<Result<SessionOutcome>> run_session(SessionInputs inputs);

}  // namespace tavrel::media
