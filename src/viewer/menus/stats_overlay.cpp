#include "viewer/menus/stats_overlay.hpp"

namespace tavrel::menus {

void StatsOverlay::on_presented(uint32_t upload_us) {
  owner_.check();
  sampler_.on_presented();
  last_upload_us_ = upload_us;
}

void StatsOverlay::add_pictures(std::span<const PictureTimes> pictures, uint64_t round_trip_us) {
  owner_.check();
  for (const PictureTimes& picture : pictures) {
    rings_.record(picture.host, 0, picture.decode_us, last_upload_us_, round_trip_us);
  }
}

std::optional<StageReport> StatsOverlay::look(Instant now, const StatsReading& reading) {
  owner_.check();
  auto sample = sampler_.sample(now, reading.counters);
  if (!sample) return std::nullopt;
  sample->link = reading.link;
  sample->stream = reading.stream;
  sample->stages = rings_.report();
  lines_ = stats_lines(*sample);
  return sample->stages;
}

}  // namespace tavrel::menus
