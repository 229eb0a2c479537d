#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/base/video_codec.hpp"
#include "stream/wire/audio_packet.hpp"
#include "stream/wire/input_event.hpp"
#include "transport/nat/nat_mapping.hpp"
#include "transport/netinfo/candidate.hpp"

// Everything the viewer sends on the media stream. The viewer only ever writes these.
namespace tavrel::wire {

// Who is connecting.
struct ClientDescription {
  std::string name;
  std::string version;
  std::string os;
  std::string kind;
};

using Size = std::pair<uint32_t, uint32_t>;  // width, height

inline constexpr uint16_t kProtocolVersion = 5;

// The greeting, first on every media stream.
struct Hello {
  uint16_t version = kProtocolVersion;
  std::string build;
  std::string session;
  std::string media_token;
  std::optional<Size> initial_size;
  std::optional<Size> render_size;
  std::optional<uint32_t> max_fps;
  bool ten_bit = false;
  uint16_t max_monitors = 1;
  bool reduce_colour = false;
  std::vector<CodecSupport> codecs;  // in order of preference
  bool datagrams = false;
  std::optional<uint32_t> reserved_count;  // always absent from this viewer
  bool reserved_flag = true;
  std::vector<netinfo::Candidate> candidates;
  std::optional<nat::NatType> nat_type;
  bool full_resolution = true;
  bool hdr10 = false;
  bool chroma_444 = false;
  std::optional<ClientDescription> client;
  std::optional<std::string> client_cert_sha256;
};

struct BurstReport {
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t third = 0;
  uint32_t fourth = 0;
};

struct LinkReport {
  float loss = 0;  // a fraction, 0 to 1
  uint32_t goodput_kbps = 0;
  uint32_t received_kbps = 0;
  uint32_t rtt_ms = 0;
  std::optional<int32_t> arrival_skew_ms;
  std::optional<BurstReport> datagram_bursts;
  uint8_t audio_loss_pct = 0;
  uint32_t decoder_stalls = 0;
  uint64_t bytes = 0;
  uint32_t interval_ms = 0;
};

struct ClientAudio {
  AudioPacket packet;
};

struct Input {
  InputEvent event;
};

struct Leaving {};
struct RequestKeyframe {};

struct ClientClipboard {
  std::string text;
};

struct Resize {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t monitor = 0;
};

struct AudioOn {
  bool on = false;
};

// Absent: no ceiling.
struct MaxFrameRate {
  std::optional<uint32_t> fps;
};

struct Echo {
  uint64_t token = 0;
};

// Never sent by this viewer; the index is taken.
struct WordSequence {
  uint64_t first = 0;
  std::vector<uint16_t> words;
};

struct FullResolution {
  bool on = false;
};

using MediaClientToHost = std::variant<Hello, LinkReport, ClientAudio, Input, Leaving, RequestKeyframe, ClientClipboard,
                                       Resize, AudioOn, MaxFrameRate, Echo, WordSequence, FullResolution>;

}  // namespace tavrel::wire
