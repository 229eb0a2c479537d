#include "stream/media/audio_quality_lane.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::media {
namespace {

TEST(AudioQualityLane, TheRequestIsFiveBytes) {
  EXPECT_EQ(audio_quality_body({.max_kbps = 64, .channels = 2}), (Bytes{0x40, 0, 0, 0, 2}));
}

}  // namespace
}  // namespace tavrel::media
