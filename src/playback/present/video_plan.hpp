#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "playback/video/decoded_frame.hpp"

// How a stream's pictures are to be drawn: the colour conversion its description calls for, and the encoding of the
// surface they are drawn on.
namespace tavrel::present {

// How the surface's pixels are encoded: SDR with the sRGB transfer, or HDR10 (PQ, BT.2020) where SDR white is shown
// at sdr_white_nits.
struct SurfaceEncoding {
  enum class Kind : uint8_t { Sdr, Pq };

  Kind kind = Kind::Sdr;
  float sdr_white_nits = 0;  // only for Pq

  static SurfaceEncoding sdr() { return {}; }
  static SurfaceEncoding pq(float sdr_white_nits) { return {Kind::Pq, sdr_white_nits}; }
  bool is_pq() const { return kind == Kind::Pq; }
  // The white level counts only on a PQ surface, and then exactly.
  bool operator==(const SurfaceEncoding& other) const {
    return kind == other.kind && (kind == Kind::Sdr || sdr_white_nits == other.sdr_white_nits);
  }
};

enum class Matrix : uint8_t { Bt601, Bt709, Bt2020, Last = Bt2020 };
enum class Transfer : uint8_t { Sdr, Pq };

struct VideoPlan {
  Matrix matrix = Matrix::Bt709;
  bool full_range = false;
  uint8_t bits = 8;
  Transfer transfer = Transfer::Sdr;
  SurfaceEncoding encoding;
  bool matrix_guessed = false;  // a matrix this client does not carry, drawn as BT.709
  bool hlg_ignored = false;     // HLG, drawn as SDR

  bool operator==(const VideoPlan&) const = default;
};

// The plan for a picture of this format from a stream of this colour (none: not described), on this surface.
VideoPlan plan_colour(const std::optional<video::StreamColour>& colour, video::FrameFormat format,
                      SurfaceEncoding encoding);

std::string describe(const VideoPlan& plan);
std::string describe(const SurfaceEncoding& encoding);

}  // namespace tavrel::present
