#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/base/time.hpp"
#include "playback/present/surface_format.hpp"
#include "playback/present/video_plan.hpp"
#include "playback/video/decoded_frame.hpp"
#include "stream/prefs/viewer_prefs.hpp"

// What a window's surface is (SDR, or PQ for an HDR10 stream) and when it must change. Each presenter keeps its own
// matcher: every window shows one host monitor, whose stream has its own colour.
namespace tavrel::present {

enum class ColourSpace : uint8_t { Srgb, Bt2100Pq };

struct SurfaceChoice {
  SurfaceFormat format = SurfaceFormat::Bgra8UnormSrgb;
  ColourSpace color_space = ColourSpace::Srgb;
  SurfaceEncoding encoding;

  bool operator==(const SurfaceChoice&) const = default;
  static SurfaceChoice sdr(SurfaceFormat sdr_format) { return {sdr_format, ColourSpace::Srgb, SurfaceEncoding::sdr()}; }
  static SurfaceChoice pq(float sdr_white_nits) {
    return {SurfaceFormat::Rgb10a2Unorm, ColourSpace::Bt2100Pq, SurfaceEncoding::pq(sdr_white_nits)};
  }
};
std::string describe(const SurfaceChoice& choice);

// What the system says of the display that shows the window; any of it may be unknown.
struct DisplayDescription {
  std::optional<float> peak_nits;
  std::optional<float> sdr_white_nits;
  std::optional<bool> hdr_colour_space;  // the output runs in HDR10 or scRGB
};

enum class DisplayHdr : uint8_t { Hdr, Sdr, Unknown, Last = Unknown };
DisplayHdr display_hdr(const DisplayDescription& display);
std::string_view display_hdr_name(DisplayHdr hdr);

// Where SDR white goes on a PQ surface: the display's own level when it is plausible, else 203 nits.
float sdr_white_level(const DisplayDescription& display);

// Whether HDR is wanted: the person's choice, else TAVREL_HDR, else the display decides.
enum class HdrChoice : uint8_t { On, Off, Automatic };
HdrChoice effective_hdr_choice(prefs::TriState preference, std::optional<bool> env_override);

// Whether this client should ask the host for an HDR10 stream.
bool asks_for_hdr10(bool pq_capable, HdrChoice choice, DisplayHdr display);

// TAVREL_SURFACE_10BIT as the program's start-up read it: the 10-bit surface unless it is exactly "0".
bool surface_ten_bit_wanted(const std::optional<std::string>& setting);

// The SDR format among those the surface offers, in their order: Rgb10a2Unorm where it is wanted, else the first
// sRGB one, else the first. `offered` is not empty.
SurfaceFormat choose_sdr_format(std::span<const SurfaceFormat> offered, bool ten_bit_wanted);

// The colour slot's four bytes back into a colour; full range 2 is none.
std::optional<video::StreamColour> unpack_colour(const std::array<uint8_t, 4>& packed);

// Decides, frame by frame, which surface the stream calls for. Time goes in; the display is read only when the
// stream's colour changes or, on a PQ surface, every 2 seconds.
class SurfaceMatcher {
 public:
  static constexpr Duration kRecheck = std::chrono::seconds(2);

  SurfaceMatcher(SurfaceFormat sdr_format, bool pq_capable)
      : sdr_format_(sdr_format), pq_capable_(pq_capable), current_(SurfaceChoice::sdr(sdr_format)) {}

  template <class ReadDisplay>
  std::optional<SurfaceChoice> match(Instant now, const std::optional<video::StreamColour>& colour, HdrChoice choice,
                                     ReadDisplay&& read_display) {
    if (!due(now, colour)) return std::nullopt;
    stream_colour_ = colour;
    last_check_ = now;
    return target(colour, choice, read_display());
  }

  // The surface now is what match() asked for.
  void switched(const SurfaceChoice& choice) { current_ = choice; }

  const SurfaceChoice& current() const { return current_; }
  const std::optional<video::StreamColour>& stream_colour() const { return stream_colour_; }
  SurfaceFormat sdr_format() const { return sdr_format_; }
  bool pq_capable() const { return pq_capable_; }

 private:
  bool due(Instant now, const std::optional<video::StreamColour>& colour) const;
  std::optional<SurfaceChoice> target(const std::optional<video::StreamColour>& colour, HdrChoice choice,
                                      const DisplayDescription& display) const;

  SurfaceFormat sdr_format_;
  bool pq_capable_;
  SurfaceChoice current_;
  std::optional<video::StreamColour> stream_colour_;
  std::optional<Instant> last_check_;
};

// A presenter's surface and display as it found them when it was made: session set-up reads the session window's
// when it decides whether to ask for HDR10.
struct HdrReadiness {
  bool pq_capable = false;
  DisplayHdr display = DisplayHdr::Unknown;
};

}  // namespace tavrel::present
