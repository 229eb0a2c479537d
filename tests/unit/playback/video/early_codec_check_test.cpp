#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "playback/video/early_codec_check.hpp"

namespace tavrel::video {
namespace {

using namespace std::chrono_literals;

const std::vector<CodecSupport> kList{{VideoCodec::H264, CodecTier::Hardware}, {VideoCodec::Vp8, CodecTier::Software}};

TEST(EarlyCodecCheck, ChecksOnItsOwnThreadFromTheStartAndHandsTheListOver) {
  std::promise<std::thread::id> ran;
  auto checked = ran.get_future();
  EarlyCodecCheck early([&ran] {
    ran.set_value(std::this_thread::get_id());
    return kList;
  });
  ASSERT_EQ(checked.wait_for(10s), std::future_status::ready) << "the check runs before anyone asks for the list";
  EXPECT_NE(checked.get(), std::this_thread::get_id());
  EXPECT_EQ(early.take(), kList);
}

TEST(EarlyCodecCheck, AFailureReachesWhoTakesTheList) {
  EarlyCodecCheck early([]() -> std::vector<CodecSupport> { throw std::runtime_error("no decoder would open"); });
  EXPECT_THROW(
      {
        try {
          early.take();
        } catch (const std::runtime_error& failure) {
          EXPECT_STREQ(failure.what(), "no decoder would open");
          throw;
        }
      },
      std::runtime_error);
}

TEST(EarlyCodecCheck, ACheckNeverTakenIsWaitedForAtItsEnd) {
  std::atomic<bool> done{false};
  {
    EarlyCodecCheck early([&done] {
      std::this_thread::sleep_for(50ms);
      done = true;
      return kList;
    });
  }
  EXPECT_TRUE(done) << "no thread outlives its owner";
}

}  // namespace
}  // namespace tavrel::video
