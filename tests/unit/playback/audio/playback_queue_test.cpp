#include <gmock/gmock.h>

#include "playback/audio/device_feed.hpp"
#include "playback/audio/playback_queue.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::audio {
namespace {

const Instant t0 = Instant{} + 1h;

sound::PcmFrame frame(uint32_t rate = 48000, uint8_t channels = 2, size_t samples = 1920) {
  return {.samples = std::vector<int16_t>(samples, 1000), .pts_ms = 0, .sample_rate = rate, .channels = channels};
}

// A stream that has started, at a 20 ms push for every 20 ms the device plays.
struct Stream {
  explicit Stream(DriftSettings drift = {}, float ratio = 1.0f)
      : shared(std::make_shared<PlaybackShared>(std::make_shared<sound::PlaybackVolume>(), ratio,
                                                PlaybackQueue::kMinTarget)),
        queue(shared, 48000, 2, drift, t0),
        feed(shared, 2) {}

  void push(Instant at) { queue.push(frame(), at); }
  void play(size_t frames) {
    out.resize(frames * 2);
    feed.fill(out);
  }
  size_t depth() {
    const std::scoped_lock lock(shared->mutex);
    return shared->queue.size();
  }
  // Pushes and plays in step for `pushes` frames from `start`; answers the time after.
  Instant steady(Instant start, int pushes, size_t extra_every_window = 0) {
    Instant at = start;
    for (int i = 0; i < pushes; ++i, at += 20ms) {
      push(at);
      play(960);
      if (extra_every_window && i % 50 == 0) play(extra_every_window);
    }
    return at;
  }

  std::shared_ptr<PlaybackShared> shared;
  PlaybackQueue queue;
  DeviceFeed feed;
  std::vector<float> out;
};

TEST(PlaybackQueue, KeepsOnlyTheTargetFreshUntilSoundStarts) {
  Stream stream;
  for (int i = 0; i < 11; ++i) stream.push(t0 + i * 1ms);  // 21120 samples before the device has started
  EXPECT_EQ(stream.depth(), PlaybackQueue::kMinTarget);
  stream.play(960);
  EXPECT_EQ(stream.shared->prefill.load(), 0u);
  stream.push(t0 + 12ms);
  stream.push(t0 + 13ms);  // primed: the queue may now run above the target
  EXPECT_EQ(stream.depth(), PlaybackQueue::kMinTarget - 1920 + 2 * 1920);
}

TEST(PlaybackQueue, DropsFramesOfAnotherFormat) {
  test::CapturedLog log;
  Stream stream;
  stream.queue.push(frame(44100), t0);
  stream.queue.push(frame(48000, 1, 960), t0);
  EXPECT_EQ(stream.depth(), 0u);
  EXPECT_EQ(log.count("audio: frame format doesn't match the open output stream, dropping"), 2u);
}

TEST(PlaybackQueue, APauseRefillsWithoutRaisingTheTarget) {
  test::CapturedLog log;
  Stream stream;
  Instant at = stream.steady(t0, 200);
  for (int i = 0; i < 100; ++i) stream.play(960);  // two seconds without frames: the device runs dry
  EXPECT_GT(stream.shared->idle_frames.load(), 0u);
  at += 2s;
  stream.push(at);
  EXPECT_EQ(stream.queue.resumes(), 1u);
  EXPECT_EQ(log.count("audio: stream resumed after a gap"), 1u);
  EXPECT_EQ(stream.shared->prefill.load(), PlaybackQueue::kMinTarget);
  stream.play(960);
  EXPECT_LT(stream.depth(), PlaybackQueue::kMinTarget);  // nothing played: waiting for the target again
  EXPECT_GE(stream.depth(), 1920u);
  stream.steady(at + 20ms, 500);
  EXPECT_EQ(stream.queue.target(), PlaybackQueue::kMinTarget);
}

TEST(PlaybackQueue, UnderrunsRaiseTheTargetAndCalmLowersIt) {
  Stream stream;
  Instant at = t0;
  // The device takes a little more than it gets: every window it runs dry for a moment.
  for (int window = 0; window < 8; ++window) {
    for (int i = 0; i < 50; ++i, at += 20ms) {
      stream.push(at);
      stream.play(960);
    }
    stream.play(8000);
  }
  EXPECT_EQ(stream.queue.target(), PlaybackQueue::kMaxTarget);
  // Thirty calm windows lower it by 960, and so on, but never below the least.
  at = stream.steady(at, 50 * 31);
  EXPECT_EQ(stream.queue.target(), PlaybackQueue::kMaxTarget - 960);
  stream.steady(at, 50 * 30 * 12);
  EXPECT_EQ(stream.queue.target(), PlaybackQueue::kMinTarget);
}

TEST(PlaybackQueue, SteersTheRatioTowardsTheTargetByAtMostTwoHundredPpmAWindow) {
  Stream stream;
  // Hold the queue 10 % above the target: every push leaves 6336 samples before it.
  Instant at = t0;
  std::vector<float> ratios;
  for (int i = 0; i < 50 * 8; ++i, at += 20ms) {
    {
      const std::scoped_lock lock(stream.shared->mutex);
      stream.shared->queue.drop_front(stream.shared->queue.size());
      stream.shared->queue.append(std::vector<int16_t>(6336, 0));
    }
    stream.shared->prefill.store(0);
    stream.push(at);
    if (i % 50 == 49) ratios.push_back(stream.queue.own_ratio());
  }
  // 0.0002 a window, until it asks for 10 % x 0.005 above 1.
  const auto near = [](float ratio) { return ::testing::FloatNear(ratio, 2e-6f); };
  EXPECT_THAT(ratios, ::testing::ElementsAre(near(1.0002f), near(1.0004f), near(1.0005f), near(1.0005f), near(1.0005f),
                                             near(1.0005f), near(1.0005f), near(1.0005f)));
  EXPECT_FLOAT_EQ(stream.shared->ratio.load(), stream.queue.own_ratio());
}

TEST(PlaybackQueue, TrimsAQueueThreeTimesTheTargetAtOnce) {
  Stream stream(DriftSettings{}, 1.0003f);
  stream.play(0);
  stream.shared->prefill.store(0);
  stream.steady(t0, 1);
  {
    const std::scoped_lock lock(stream.shared->mutex);
    stream.shared->queue.append(std::vector<int16_t>(20000, 0));
  }
  stream.push(t0 + 40ms);
  EXPECT_EQ(stream.depth(), PlaybackQueue::kMinTarget);
  EXPECT_FLOAT_EQ(stream.shared->ratio.load(), 1.0f);
  EXPECT_GT(stream.queue.trimmed(), 0u);
}

TEST(DriftSettings, ReadsTheSwitchAndThePinnedRate) {
  test::CapturedLog log;
  struct Row {
    std::optional<std::string_view> resample, ppm;
    DriftSettings settings;
  };
  const Row rows[] = {
      {std::nullopt, std::nullopt, {.resample = true}},
      {"off", std::nullopt, {.resample = false}},
      {"maybe", std::nullopt, {.resample = true}},
      {std::nullopt, " 250 ", {.resample = true, .pinned_ppm = 250}},
      {std::nullopt, "6000", {.resample = true, .refused_ppm = 6000}},
      {std::nullopt, "-5001", {.resample = true, .refused_ppm = -5001}},
      {std::nullopt, "fast", {.resample = true}},
  };
  for (const Row& row : rows) {
    const DriftSettings settings = parse_drift_settings(row.resample, row.ppm);
    EXPECT_EQ(settings, row.settings) << row.resample.value_or("unset") << " " << row.ppm.value_or("unset");
    log_drift_settings(settings);
  }
  EXPECT_EQ(log.count("audio: playback rate PINNED -- the drift controller is off"), 1u);
  EXPECT_EQ(log.count("TAVREL_CLIENT_AUDIO_RATE_PPM is beyond the clamp; ignoring"), 2u);
}

}  // namespace
}  // namespace tavrel::audio
