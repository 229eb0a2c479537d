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

inline constexpr std::array<std::string_view, 5> kCodecKeys{"h264", "hevc", "av1", "vp8", "mjpeg"};
inline constexpr std::array<std::string_view, 5> kCodecNames{"H.264", "HEVC", "AV1", "VP8", "MJPEG"};

// The pills wrap onto a new line when the room runs out. The index picked this frame, if another than `current`.
// `id` keeps two choices of one region apart.
std::optional<size_t> choices(ui::Frame& ui, std::span<const std::string> labels, size_t current,
                              std::string_view id = {});

}  // namespace tavrel::views
