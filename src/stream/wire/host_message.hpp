#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "common/base/shared_bytes.hpp"
#include "common/ticket/verification.hpp"
#include "stream/wire/audio_packet.hpp"
#include "stream/wire/encoded_packet.hpp"
#include "transport/netinfo/candidate.hpp"

// Everything the host sends on the media stream. The viewer only ever reads these.
namespace tavrel::wire {

using netinfo::Candidate;
using netinfo::CandidateKind;
using ticket::ClipboardDirection;

enum class FolderAccess : uint8_t { None, ReadOnly, ReadWrite };

// One host monitor, its size in pixels and its place on the host's virtual desktop.
struct MonitorInfo {
  uint16_t monitor_id = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t origin_x = 0;
  int32_t origin_y = 0;
  uint32_t refresh_hz = 0;

  bool operator==(const MonitorInfo&) const = default;
};

// The host's answer to Hello: what it grants this session.
struct Accepted {
  std::string build;
  bool ten_bit = false;
  bool hdr10 = false;
  bool chroma_444 = false;
  bool datagram_video = false;  // video comes as datagrams instead of Packet messages
  bool datagram_audio = false;
  ClipboardDirection clipboard = ClipboardDirection::None;
  FolderAccess folder = FolderAccess::None;
  std::vector<MonitorInfo> monitors;
  std::vector<Candidate> candidates;
};

struct HostClipboard {
  std::string text;
};

// Why the host ends the session.
struct HostError {
  std::string text;
};

struct HostEnd {};

struct EchoReply {
  uint64_t token = 0;
};

// The host pointer's image: four bytes per pixel, red, green, blue, alpha. Nothing checks the length on reading.
struct CursorShape {
  uint64_t serial = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t hotspot_x = 0;
  uint16_t hotspot_y = 0;
  Bytes rgba;
};

struct CursorState {
  uint64_t serial = 0;
  uint16_t x = 0;
  uint16_t y = 0;
  bool visible = false;
};

// Whether the host paints the pointer into the picture itself.
struct CursorEmbedded {
  bool embedded = false;
};

struct HostDisplayChanged {
  uint16_t monitor_id = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The host's yes or no on the redial and attach lanes.
enum class Agreement : uint8_t { Yes, No };

using MediaHostToClient = std::variant<Accepted, HostClipboard, EncodedPacket, AudioPacket, HostError, HostEnd,
                                       EchoReply, CursorShape, CursorState, CursorEmbedded, HostDisplayChanged>;

// "Accepted", "Clipboard", "Packet", ...: the variant's name, for the log.
std::string_view variant_name(const MediaHostToClient& message);

// The variant and the sizes of what it carries, never its texts or bytes: safe to log whatever the host sent.
std::string describe(const MediaHostToClient& message);

}  // namespace tavrel::wire
