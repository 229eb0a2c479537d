#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/base/thread_owner.hpp"
#include "common/base/time.hpp"
#include "viewer/menus/overlay_lines.hpp"
#include "viewer/menus/stage_rings.hpp"

// The statistics overlay's figures: rebuilt about once a second whether the overlay shows or not, so that switching
// it on shows the last whole second at once. Owned by the session window, on the main thread.
namespace tavrel::menus {

// One decoded picture's stage times: the host's and this computer's decode.
struct PictureTimes {
  wire::StageTimings host;
  uint32_t decode_us = 0;
};

// What the window reads of the session for one look.
struct StatsReading {
  StatsCounters counters;
  std::optional<link::LinkStats> link;
  std::optional<StreamShape> stream;
};

class StatsOverlay {
 public:
  explicit StatsOverlay(Instant start) : sampler_(start) {}

  // A picture shown; `upload_us` is how long handing it to the presenter took.
  void on_presented(uint32_t upload_us);
  // The status line drawn again over the last picture: its draw time stands for the present stage, and no picture
  // is counted.
  void on_status_redrawn(uint32_t draw_us) {
    owner_.check();
    last_upload_us_ = draw_us;
  }
  // Pictures decoded since the last look, in order; the round trip halves into the network stage.
  void add_pictures(std::span<const PictureTimes> pictures, uint64_t round_trip_us);

  // A closed period's report, for the log, when this look closed one.
  std::optional<StageReport> look(Instant now, const StatsReading& reading);
  const std::vector<std::string>& lines() const {
    owner_.check();
    return lines_;
  }

 private:
  StatsSampler sampler_;
  StageRings rings_;
  uint32_t last_upload_us_ = 0;
  std::vector<std::string> lines_;  // none until the first second has passed
  ThreadOwner owner_{"StatsOverlay"};
};

}  // namespace tavrel::menus
