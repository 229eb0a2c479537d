#include <gtest/gtest.h>

#include "stream/session/session_settings.hpp"

namespace tavrel::session {
namespace {

TEST(SessionSettings, ReadsEachOfItsSettingsFromItsOwnName) {
  const auto unset = SessionSettings::of(env::Settings::of({}));
  EXPECT_EQ(unset.audio_loss, sound::AudioLossMode::Silence);
  EXPECT_TRUE(unset.p2p_media);
  EXPECT_EQ(unset.transport.dscp, 32u);

  const auto set = SessionSettings::of(
      env::Settings::of({{"TAVREL_CLIENT_AUDIO_LOSS", "Guess"}, {"TAVREL_P2P_MEDIA", " 0 "}, {"TAVREL_DSCP", "46"}}));
  EXPECT_EQ(set.audio_loss, sound::AudioLossMode::Guess);
  EXPECT_FALSE(set.p2p_media);
  EXPECT_EQ(set.transport.dscp, 46u);
}

}  // namespace
}  // namespace tavrel::session
