#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "desktop/update/update_center.hpp"

namespace tavrel::update {
namespace {

using namespace std::chrono_literals;
using S = UpdateState;

const Release kRelease{"1.1.0", "https://example.com/tavrel", "  Faster.  ", 3'000'000};

// An updater whose answers the test hands over one at a time, so that it can look at each step in between.
class ScriptedUpdater final : public Updater {
 public:
  Result<std::optional<Release>> check() override {
    calls("check");
    return wait_for(checks_);
  }
  Result<bool> download(const Release&, const ProgressSink& progress, const std::atomic<bool>& cancel) override {
    calls("download");
    progress({1'000'000, 3'000'000, false});
    for (;;) {
      std::unique_lock held(lock_);
      changed_.wait(held, [&] { return !downloads_.empty() || cancel.load(); });
      if (!downloads_.empty()) {
        auto answer = std::move(downloads_.front());
        downloads_.pop_front();
        return answer;
      }
      return fail("cancelled");
    }
  }
  Result<> start(const Release&, bool installed) override {
    calls(installed ? "start installed" : "start installer");
    return start_answer;
  }
  void discard() override { calls("discard"); }

  void answer_check(Result<std::optional<Release>> answer) { give(checks_, std::move(answer)); }
  void answer_download(Result<bool> answer) { give(downloads_, std::move(answer)); }
  void nudge() { changed_.notify_all(); }
  std::vector<std::string> log() {
    std::lock_guard held(lock_);
    return log_;
  }

  Result<> start_answer;

 private:
  template <class T>
  void give(std::deque<T>& queue, T answer) {
    std::lock_guard held(lock_);
    queue.push_back(std::move(answer));
    changed_.notify_all();
  }
  template <class T>
  T wait_for(std::deque<T>& queue) {
    std::unique_lock held(lock_);
    changed_.wait(held, [&] { return !queue.empty(); });
    T answer = std::move(queue.front());
    queue.pop_front();
    return answer;
  }
  void calls(std::string what) {
    std::lock_guard held(lock_);
    log_.push_back(std::move(what));
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<Result<std::optional<Release>>> checks_;
  std::deque<Result<bool>> downloads_;
  std::vector<std::string> log_;
};

// The window's side of the wake hook, which a thread may still call after the test has looked.
struct Wakes {
  std::mutex lock;
  std::condition_variable woken;
};

struct Service {
  std::shared_ptr<ScriptedUpdater> updater = std::make_shared<ScriptedUpdater>();
  std::shared_ptr<Wakes> wakes = std::make_shared<Wakes>();
  UpdateCenter center{updater, false, [wakes = wakes] {
                        std::lock_guard held(wakes->lock);
                        wakes->woken.notify_all();
                      }};
  Instant now{};

  // Waits for the state that the threads move to.
  template <class State>
  State settled() {
    std::unique_lock held(wakes->lock);
    EXPECT_TRUE(wakes->woken.wait_for(held, 5s, [&] { return center.state().is<State>(); }))
        << center.state().status_text(false);
    return std::get<State>(center.state().what);
  }

  void reach_available() {
    center.start_check(false, now);
    updater->answer_check(std::optional(kRelease));
    settled<S::Available>();
  }
};

TEST(UpdateCenter, WithoutAnUpdaterStaysSilent) {
  int wakes = 0;
  UpdateCenter center(nullptr, false, [&] { ++wakes; });
  center.tick(Instant{});
  center.start_check(true, Instant{});
  center.start_download();
  EXPECT_TRUE(center.state().is<S::NotChecked>());
  EXPECT_FALSE(center.offer());
  EXPECT_FALSE(center.install_and_close());
  EXPECT_FALSE(center.next_check());
  EXPECT_EQ(wakes, 0);
}

TEST(UpdateCenter, ChecksAtTheFirstTickAndThenOnceADay) {
  Service s;
  s.center.tick(s.now);
  EXPECT_TRUE(s.center.state().is<S::Checking>());
  EXPECT_EQ(s.center.next_check(), s.now + 24h);
  s.updater->answer_check(std::optional<Release>());
  s.settled<S::UpToDate>();
  EXPECT_FALSE(s.center.offer());

  s.center.tick(s.now + 23h);
  EXPECT_TRUE(s.center.state().is<S::UpToDate>());
  s.center.tick(s.now + 24h);
  EXPECT_TRUE(s.center.state().is<S::Checking>());
  s.updater->answer_check(fail("the portal did not answer"));
  EXPECT_EQ(s.settled<S::CheckFailed>().error, "the portal did not answer");
  // A failed check is for the About page, not the banner.
  EXPECT_FALSE(s.center.offer());
  EXPECT_EQ(s.updater->log(), (std::vector<std::string>{"check", "check"}));
}

TEST(UpdateCenter, ACheckThePersonAskedForDropsAKeptDownloadFirst) {
  Service s;
  s.center.start_check(true, s.now);
  s.updater->answer_check(std::optional(kRelease));
  const auto available = s.settled<S::Available>();
  EXPECT_EQ(available.version, "1.1.0");
  EXPECT_EQ(available.notes, kRelease.notes);
  EXPECT_EQ(s.updater->log(), (std::vector<std::string>{"discard", "check"}));
}

TEST(UpdateCenter, DownloadsWithProgressToReadyAndStartsTheInstaller) {
  Service s;
  s.reach_available();
  s.center.start_download();
  const auto first = s.center.state();
  ASSERT_TRUE(first.is<S::Downloading>());
  EXPECT_EQ(std::get<S::Downloading>(first.what).total_bytes, 3'000'000u);
  // The progress report of the thread comes through the lock.
  {
    std::unique_lock held(s.wakes->lock);
    s.wakes->woken.wait_for(held, 5s, [&] {
      const auto now = s.center.state();
      return now.is<S::Downloading>() && std::get<S::Downloading>(now.what).done_bytes == 1'000'000;
    });
  }
  EXPECT_TRUE(s.center.offer());
  s.updater->answer_download(false);
  EXPECT_FALSE(s.settled<S::Ready>().installed);
  EXPECT_TRUE(s.center.install_and_close());
  EXPECT_EQ(s.updater->log().back(), "start installer");
}

TEST(UpdateCenter, ACancelledDownloadGoesBackToAvailable) {
  Service s;
  s.reach_available();
  s.center.start_download();
  s.center.cancel_download();
  s.updater->nudge();
  s.settled<S::Available>();
  s.center.start_download();
  EXPECT_TRUE(s.center.state().is<S::Downloading>());
  s.updater->answer_download(true);
  EXPECT_TRUE(s.settled<S::Ready>().installed);
}

TEST(UpdateCenter, FailuresOfDownloadAndInstallCanBeTriedAgain) {
  Service s;
  s.reach_available();
  s.center.start_download();
  s.updater->answer_download(fail("the signature does not match"));
  EXPECT_EQ(s.settled<S::DownloadFailed>().error, "the signature does not match");
  ASSERT_TRUE(s.center.offer());

  s.center.start_download();
  s.updater->answer_download(true);
  s.settled<S::Ready>();
  s.updater->start_answer = fail("access denied");
  EXPECT_FALSE(s.center.install_and_close());
  const auto failed = std::get<S::InstallFailed>(s.center.state().what);
  EXPECT_TRUE(failed.installed);
  EXPECT_EQ(failed.error, "access denied");
  EXPECT_EQ(s.updater->log().back(), "start installed");

  s.center.start_download();
  EXPECT_TRUE(s.center.state().is<S::Downloading>());
  s.updater->answer_download(false);
  s.settled<S::Ready>();
}

TEST(UpdateCenter, ADismissedVersionLeavesTheBannerUntilAskedAgain) {
  Service s;
  s.reach_available();
  ASSERT_TRUE(s.center.offer());
  s.center.dismiss();
  EXPECT_EQ(s.center.dismissed(), "1.1.0");
  EXPECT_FALSE(s.center.offer());
  // The About page still has it.
  EXPECT_TRUE(s.center.state().is<S::Available>());
  // A later scheduled check that finds the same version keeps it away; a newer one comes back.
  s.center.start_check(false, s.now);
  s.updater->answer_check(std::optional(kRelease));
  s.settled<S::Available>();
  EXPECT_FALSE(s.center.offer());
  s.center.start_check(false, s.now);
  s.updater->answer_check(std::optional(Release{"1.2.0", "https://example.com/tavrel", {}, {}}));
  s.settled<S::Available>();
  EXPECT_TRUE(s.center.offer());
}

TEST(UpdateCenter, AScheduledCheckWaitsForADownloadUnderWay) {
  Service s;
  s.reach_available();
  s.center.start_download();
  s.center.tick(s.now + 25h);
  EXPECT_TRUE(s.center.state().is<S::Downloading>());
  s.updater->answer_download(false);
  s.settled<S::Ready>();
}

}  // namespace
}  // namespace tavrel::update
