#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "stream/lanes/clipboard_limit.hpp"
#include "stream/media/session_options.hpp"
#include "stream/media/window_close.hpp"
#include "stream/paths/direct_path_plan.hpp"
#include "stream/sinks/window_links.hpp"
#include "stream/wire/client_message.hpp"
#include "stream/wire/host_message.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// The first exchange on a media stream: the viewer's Hello, and the host's Accepted, which the session keeps what it
// needs of for its whole life.
namespace tavrel::media {

struct HelloInputs {
  std::string session_id;
  std::string media_token;
  SessionOptions options;
  std::vector<CodecSupport> codecs;
  std::vector<netinfo::Candidate> candidates;  // the direct-path plan's
  std::optional<std::string> client_cert_sha256;
  std::optional<nat::NatType> nat_type;
  bool datagrams = false;  // the media connection takes datagrams
};

wire::Hello make_hello(const HelloInputs& inputs);

// What the session keeps of the host's answer.
struct AcceptedFacts {
  bool datagram_video = false;
  bool datagram_audio = false;
  lanes::ClipboardDirection clipboard =
      lanes::ClipboardDirection::None;  // narrowed by the ticket's and the person's limits
  wire::FolderAccess folder = wire::FolderAccess::None;
  std::vector<wire::MonitorInfo> monitors;    // the first that Hello asked for; any more get nothing
  std::vector<netinfo::CandidatePair> pairs;  // for the direct path
  std::vector<netinfo::Candidate> host_candidates;
};

// The smallest rectangle around every monitor; all zero for none. Computed in 64 bits: the host's numbers are its own.
struct DesktopBounds {
  int64_t x = 0;
  int64_t y = 0;
  int64_t width = 0;
  int64_t height = 0;

  bool operator==(const DesktopBounds&) const = default;
};
DesktopBounds virtual_desktop(const std::vector<wire::MonitorInfo>& monitors);

// Judges the host's first message: anything but Accepted ends the session. Logs what the host granted of what was
// asked, and publishes the monitors to the window's slot.
Result<AcceptedFacts> judge_answer(const wire::Hello& hello, wire::MediaHostToClient answer, bool has_connection,
                                   lanes::ClipboardLimits limits, sinks::HostLayoutSlot* layout);

// Sends Hello and reads and judges the answer; nothing when the window closed while the answer was coming. Hello
// itself is a few hundred bytes on a fresh stream, and is written whole.
Task<Result<std::optional<AcceptedFacts>>> greet(quic::SendStream& send, quic::RecvStream& recv,
                                                 const wire::Hello& hello, bool has_connection,
                                                 lanes::ClipboardLimits limits, sinks::HostLayoutSlot* layout,
                                                 const WindowClose& window);

}  // namespace tavrel::media
