#include <gmock/gmock.h>

#include <cmath>

#include "playback/audio/audio_output.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::audio {
namespace {

sound::PcmFrame frame(size_t samples = 1920) {
  return {.samples = std::vector<int16_t>(samples, 1000), .pts_ms = 0, .sample_rate = 48000, .channels = 2};
}

// A device that the test drives by hand: it keeps the feed that the output hands it.
struct HandDevice {
  std::optional<DeviceFeed> feed;
  int opened = 0;

  StreamOpener opener() {
    return [this](uint32_t, uint8_t, DeviceFeed given) -> std::expected<std::unique_ptr<OutputStream>, OpenFailure> {
      ++opened;
      feed.emplace(std::move(given));
      return std::make_unique<OutputStream>();
    };
  }
};

TEST(AudioOutput, WithoutADeviceTheSessionGoesOnWithoutSound) {
  struct Row {
    OpenFailure::Step step;
    std::string_view says;
  };
  for (const Row row : {Row{OpenFailure::Step::NoDevice, "running video-only: no default audio output device"},
                        Row{OpenFailure::Step::Build,
                            "opening the default audio output at 48000Hz/2ch failed: "
                            "the format is refused (playback disabled"},
                        Row{OpenFailure::Step::Start, "starting audio playback failed: the format is refused"}}) {
    test::CapturedLog log;
    int tries = 0;
    AudioOutput output(std::make_shared<sound::PlaybackVolume>(), {},
                       [&](uint32_t, uint8_t, DeviceFeed) -> std::expected<std::unique_ptr<OutputStream>, OpenFailure> {
                         ++tries;
                         return std::unexpected(OpenFailure{row.step, Error("the format is refused")});
                       });
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(output.play(frame()));
    EXPECT_EQ(tries, 1);
    EXPECT_FALSE(output.is_open());
    EXPECT_EQ(log.count("audio: playback unavailable, running video-only: "), 1u);
    EXPECT_EQ(log.count(row.says), 1u) << log.text();
  }
}

TEST(AudioOutput, OpensOnTheFirstFrameAndPlaysAtTheWindowsVolume) {
  test::CapturedLog log;
  HandDevice device;
  auto volume = std::make_shared<sound::PlaybackVolume>(sound::VolumeLevel{.percent = 50, .muted = false});
  AudioOutput output(volume, {}, device.opener());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(output.play(frame()));
  EXPECT_EQ(device.opened, 1);
  EXPECT_EQ(log.count("audio: playback started on the default output device"), 1u);

  std::vector<float> out(4);
  device.feed->fill(out);
  EXPECT_FLOAT_EQ(out[0], 1000.0f / 32768 / 2);
  volume->set_muted(true);
  device.feed->fill(out);
  EXPECT_FLOAT_EQ(out[0], 0.0f);

  // What the device's thread counted is logged on the session's side, once per new error.
  device.feed->count_error(0x88890004u);
  output.play(frame());
  output.play(frame());
  EXPECT_EQ(log.count("audio output stream error: "), 1u);
}

}  // namespace
}  // namespace tavrel::audio
