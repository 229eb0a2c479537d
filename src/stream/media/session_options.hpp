#pragma once

#include <cstdint>
#include <optional>

#include "stream/wire/client_message.hpp"

// What the person wants of this session, as the session task reads it from the preferences at every attempt; the
// greeting carries it to the host.
namespace tavrel::media {

struct AudioFormat {
  uint32_t max_kbps = 128;
  uint8_t channels = 2;

  bool operator==(const AudioFormat&) const = default;
};

struct SessionOptions {
  std::optional<wire::Size> initial_size;
  std::optional<wire::Size> render_size;  // absent while the window has not published one
  std::optional<uint32_t> max_fps = 30;
  std::optional<AudioFormat> audio_format;
  uint16_t max_monitors = 1;  // 1 to 4
  bool ten_bit = false;
  bool reduce_colour = false;
  bool full_resolution = true;
  bool hdr10 = false;
  bool chroma_444 = false;
};

}  // namespace tavrel::media
