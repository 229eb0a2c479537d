#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavrel::ui {
class Frame;
}

// A choice of a few values drawn as a row of pills, and the codecs a person may pin.
namespace tavrel::views {

// Each codec's setting word and the name the person sees, one row each.
struct PinnableCodec {
  std::string_view key;
  std::string_view name;
};
inline constexpr std::array<PinnableCodec, 5> kPinnableCodecs{{
    {"h264", "H.264"},
    {"hevc", "HEVC"},
    {"av1", "AV1"},
    {"vp8", "VP8"},
    {"mjpeg", "MJPEG"},
}};

// The pills wrap onto a new line when the room runs out. The index picked this frame, if another than `current`.
// `id` keeps two choices of one region apart.
std::optional<size_t> choices(ui::Frame& ui, std::span<const std::string> labels, size_t current,
                              std::string_view id = {});

}  // namespace tavrel::views
