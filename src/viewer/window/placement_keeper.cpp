#include "viewer/window/placement_keeper.hpp"

#include <cmath>
#include <limits>

namespace tavrel::window {

uint32_t scale_milli(std::optional<unsigned> dpi) {
  if (!dpi || *dpi == 0) return 1000;
  const double milli = std::round(*dpi / 96.0 * 1000.0);
  return static_cast<uint32_t>(std::clamp(milli, 1.0, double{std::numeric_limits<uint32_t>::max()}));
}

bool PlacementKeeper::take_read(settings::PlacementMatch match, bool start_fullscreen_preference) {
  saved_ = std::move(match.windows);
  read_ = true;
  return start_fullscreen_preference || match.fullscreen;
}

bool PlacementKeeper::save_due(Instant now, bool force) {
  if (!moved_at_) return false;
  if (!force && now - *moved_at_ < std::chrono::seconds(1)) return false;
  moved_at_.reset();
  return true;
}

StartFullscreen::Step StartFullscreen::step(std::optional<size_t> host_monitors, size_t windows_open, Instant now) {
  if (!pending_) return Step::Done;
  if (!host_monitors) {
    pending_ = false;
    return Step::Done;
  }
  if (*host_monitors == 0) return Step::Wait;
  if (!wait_since_) wait_since_ = now;
  if (windows_open < *host_monitors && now - *wait_since_ < std::chrono::seconds(3)) return Step::Wait;
  pending_ = false;
  return Step::Go;
}

}  // namespace tavrel::window
