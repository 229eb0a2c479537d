#include <gmock/gmock.h>

#include <thread>

#include "common/win/event_loop.hpp"

namespace tavrel::win {
namespace {

// The real loop on this thread: each frame records when it came, and the last one ends the loop.
class CountedLoop {
 public:
  explicit CountedLoop(int frames) : loop_(*EventLoop::create()), wanted_(frames) {
    loop_->on_frame([this](Instant now) {
      drawn_.push_back(now);
      if (static_cast<int>(drawn_.size()) == wanted_) loop_->quit(7);
    });
  }

  EventLoop& loop() { return *loop_; }
  const std::vector<Instant>& drawn() const { return drawn_; }

 private:
  std::unique_ptr<EventLoop> loop_;
  int wanted_;
  std::vector<Instant> drawn_;
};

TEST(EventLoop, AWakeFromAnotherThreadDrawsAFrame) {
  CountedLoop counted(1);
  const Instant start = Clock::now();
  std::jthread publisher([waker = counted.loop().waker()] {
    std::this_thread::sleep_for(50ms);
    waker.wake();
  });
  EXPECT_EQ(counted.loop().run(), 7);
  ASSERT_EQ(counted.drawn().size(), 1u);
  EXPECT_GE(counted.drawn()[0] - start, 45ms);
}

TEST(EventLoop, DrawsAScheduledFrameOnTimeAndNothingBefore) {
  CountedLoop counted(2);
  const Instant start = Clock::now();
  counted.loop().frames().request_now();
  counted.loop().frames().request_at(start + 80ms);  // the first frame clears this: the frame asks again below
  counted.loop().on_frame([&, first = true](Instant now) mutable {
    if (first) counted.loop().frames().request_at(start + 80ms);
    first = false;
    if (now - start >= 80ms) counted.loop().quit(0);
  });
  EXPECT_EQ(counted.loop().run(), 0);
  EXPECT_GE(Clock::now() - start, 80ms);
  EXPECT_LT(Clock::now() - start, 2s);
}

// The loop looks for messages only when its wait says input came: one posted during a frame must still be seen, not
// wait for the next frame ten seconds later.
TEST(EventLoop, AMessagePostedDuringAFrameIsTakenAtOnce) {
  CountedLoop counted(100);
  const Instant start = Clock::now();
  counted.loop().frames().request_now();
  counted.loop().on_frame([&](Instant now) {
    counted.loop().frames().request_at(now + 10s);
    PostQuitMessage(5);
  });
  EXPECT_EQ(counted.loop().run(), 5);
  EXPECT_LT(Clock::now() - start, 2s);
}

TEST(EventLoop, AQuitMessageEndsIt) {
  CountedLoop counted(100);
  PostQuitMessage(3);
  EXPECT_EQ(counted.loop().run(), 3);
  EXPECT_TRUE(counted.drawn().empty());
}

}  // namespace
}  // namespace tavrel::win
