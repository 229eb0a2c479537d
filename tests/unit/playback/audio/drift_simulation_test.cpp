#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

#include "playback/audio/device_feed.hpp"
#include "playback/audio/playback_queue.hpp"

namespace tavrel::audio {
namespace {

// An hour of a host that sends 20 ms frames on its clock and a device that plays 10 ms buffers on its own, which
// runs `ppm` faster or slower, in simulated time.
struct DriftRun {
  uint64_t underruns_after_settling = 0;
  uint64_t deepest_after_settling = 0;
  uint64_t trimmed = 0;
  double mean_ratio = 0;  // over the settled part
};

DriftRun run_an_hour(double ppm) {
  const Instant t0 = Instant{} + 1h;
  auto shared =
      std::make_shared<PlaybackShared>(std::make_shared<sound::PlaybackVolume>(), 1.0f, PlaybackQueue::kMinTarget);
  PlaybackQueue queue(shared, 48000, 2, DriftSettings{}, t0);
  DeviceFeed feed(shared, 2);
  sound::PcmFrame frame{.samples = std::vector<int16_t>(1920), .pts_ms = 0, .sample_rate = 48000, .channels = 2};
  for (size_t i = 0; i < 960; ++i) {
    const auto value =
        static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000));
    frame.samples[2 * i] = frame.samples[2 * i + 1] = value;
  }
  std::vector<float> buffer(2 * 480);

  constexpr int64_t kHourUs = 3'600'000'000;
  constexpr int64_t kSettledUs = 300'000'000;  // the first five minutes find the ratio
  const double device_period_us = 10'000.0 / (1.0 + ppm / 1e6);
  DriftRun run;
  uint64_t idle_at_settling = 0;
  int64_t next_push_us = 0;
  double ratio_sum = 0;
  uint64_t ratio_count = 0;
  double next_play_us = 0;
  while (next_push_us < kHourUs) {
    if (next_play_us < static_cast<double>(next_push_us)) {
      feed.fill(buffer);
      next_play_us += device_period_us;
      continue;
    }
    queue.push(frame, t0 + std::chrono::microseconds(next_push_us));
    if (next_push_us == kSettledUs) idle_at_settling = shared->idle_frames.load();
    if (next_push_us > kSettledUs) {
      const std::scoped_lock lock(shared->mutex);
      run.deepest_after_settling = std::max<uint64_t>(run.deepest_after_settling, shared->queue.size());
      ratio_sum += shared->ratio.load();
      ++ratio_count;
    }
    next_push_us += 20'000;
  }
  run.underruns_after_settling = shared->idle_frames.load() - idle_at_settling;
  run.trimmed = queue.trimmed();
  run.mean_ratio = ratio_sum / static_cast<double>(ratio_count);
  return run;
}

TEST(DriftSimulation, AnHourAtTwoHundredPpmEitherWayNeitherStarvesNorGrows) {
  for (const double ppm : {200.0, -200.0}) {
    const DriftRun run = run_an_hour(ppm);
    EXPECT_EQ(run.underruns_after_settling, 0u) << ppm;
    // Never more than the largest target and a frame: the queue does not creep up over the hour.
    EXPECT_LE(run.deepest_after_settling, PlaybackQueue::kMaxTarget + 1920) << ppm;
    EXPECT_EQ(run.trimmed, 0u) << ppm;
    // The controller, not a trim, does it: a fast device is slowed to the host's pace, a slow one sped up.
    EXPECT_NEAR(run.mean_ratio, 1.0 / (1.0 + ppm / 1e6), 10e-6) << ppm;
  }
}

}  // namespace
}  // namespace tavrel::audio
