#include <gmock/gmock.h>

#include "playback/audio/device_feed.hpp"

namespace tavrel::audio {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatEq;

struct Fixture {
  explicit Fixture(uint64_t prefill = 0, uint32_t volume = 100, float ratio = 1.0f)
      : shared(std::make_shared<PlaybackShared>(std::make_shared<sound::PlaybackVolume>(), ratio, prefill)),
        feed(shared, 2) {
    shared->volume->set_percent(volume);
  }
  void queue(std::vector<int16_t> samples) { shared->queue.append(samples); }
  std::vector<float> fill(size_t samples) {
    std::vector<float> out(samples, 7.0f);
    feed.fill(out);
    return out;
  }

  std::shared_ptr<PlaybackShared> shared;
  DeviceFeed feed;
};

TEST(DeviceFeed, WaitsForThePrefillThenStartsInTheSameCall) {
  Fixture device(5760);
  device.queue(std::vector<int16_t>(5000, 100));
  EXPECT_THAT(device.fill(8), Each(0.0f));
  EXPECT_EQ(device.shared->queue.size(), 5000u);
  EXPECT_EQ(device.shared->prefill.load(), 5760u);

  device.queue(std::vector<int16_t>(760, 100));
  EXPECT_THAT(device.fill(8), Each(FloatEq(100.0f / 32768)));
  EXPECT_EQ(device.shared->prefill.load(), 0u);
  EXPECT_EQ(device.shared->queue.size(), 5752u);
  EXPECT_EQ(device.shared->idle_frames.load(), 0u);
}

TEST(DeviceFeed, PlaysSilenceAndCountsWhenFewerThanThreeFramesAreQueued) {
  Fixture device;
  device.queue({1000, 1000, 1000, 1000, 1000});  // two frames and a half
  EXPECT_THAT(device.fill(6), Each(0.0f));
  EXPECT_EQ(device.shared->idle_frames.load(), 3u);
  EXPECT_EQ(device.shared->queue.size(), 5u);
}

TEST(DeviceFeed, ScalesByTheVolumeAndClamps) {
  struct Row {
    uint32_t volume;
    bool muted;
    int16_t sample;
    float played;
  };
  for (const Row row : {Row{100, false, 16384, 0.5f}, Row{50, false, 16384, 0.25f}, Row{150, false, 30000, 1.0f},
                        Row{150, false, -30000, -1.0f}, Row{100, true, 16384, 0.0f}}) {
    Fixture device(0, row.volume);
    device.shared->volume->set_muted(row.muted);
    device.queue(std::vector<int16_t>(8, row.sample));
    EXPECT_THAT(device.fill(2), Each(FloatEq(row.played))) << row.volume << " " << row.sample;
  }
}

TEST(DeviceFeed, InterpolatesBetweenQueuedFramesAtTheRatio) {
  // Each output frame takes half a queued frame: the second lands half way, on the Catmull-Rom curve through the
  // frame before (0), 0, 1000 and 0.
  Fixture device(0, 100, 0.5f);
  device.queue({0, 0, 1000, 1000, 0, 0, 0, 0, 0, 0});
  const std::vector<float> out = device.fill(4);
  EXPECT_THAT(out, ElementsAre(FloatEq(0), FloatEq(0), FloatEq(562.5f / 32768), FloatEq(562.5f / 32768)));
  EXPECT_EQ(device.shared->queue.size(), 8u);  // one frame consumed
}

TEST(DeviceFeed, AFastRatioConsumesAnExtraFrameEveryTwoHundred) {
  Fixture device(0, 100, 1.005f);
  device.queue(std::vector<int16_t>(2 * 1000, 1));
  device.fill(2 * 800);
  EXPECT_NEAR(static_cast<double>(2000 - device.shared->queue.size()) / 2, 804, 1);
}

TEST(DeviceFeed, AnOddBufferEndsOnChannelZero) {
  Fixture device;
  device.queue({10, 20, 30, 40, 50, 60, 70, 80});
  const std::vector<float> out = device.fill(3);
  EXPECT_THAT(out, ElementsAre(FloatEq(10.0f / 32768), FloatEq(20.0f / 32768), FloatEq(30.0f / 32768)));
}

}  // namespace
}  // namespace tavrel::audio
