#include <gmock/gmock.h>

#include "redirect/usb/transfer_wait.hpp"

namespace tavrel::usb {
namespace {

// A transfer that finishes after some slices, or once aborted, or never; each slice takes its time on a clock of
// its own.
class ScriptedTransfer final : public PendingTransfer {
 public:
  std::optional<int> slices_to_finish;
  bool finishes_on_abort = false;
  CancelFlag cancel_after;  // set when this many slices have passed
  int cancel_at_slice = -1;

  bool wait(Duration slice) override {
    now_ += slice;
    ++slices;
    if (slices == cancel_at_slice) cancel_after->store(true);
    if (aborts > 0 && finishes_on_abort) return true;
    return slices_to_finish && slices >= *slices_to_finish;
  }
  void abort() override { ++aborts; }
  Instant now() const override { return now_; }

  int slices = 0, aborts = 0;

 private:
  Instant now_{};
};

TEST(TransferWait, FinishesWhenTheDriverDoesAndAbortsOnceWhenCancelled) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  ScriptedTransfer finishing;
  finishing.slices_to_finish = 400;  // 20 s: without a cancel there is no limit
  EXPECT_EQ(wait_for_transfer(finishing, cancel), WaitEnd::Finished);
  EXPECT_EQ(finishing.aborts, 0);

  ScriptedTransfer aborted;
  aborted.finishes_on_abort = true;
  aborted.cancel_after = cancel;
  aborted.cancel_at_slice = 3;
  EXPECT_EQ(wait_for_transfer(aborted, cancel), WaitEnd::Finished);
  EXPECT_EQ(aborted.aborts, 1);
  EXPECT_EQ(aborted.slices, 4);  // the cancel was seen after the slice in which it came
}

TEST(TransferWait, GivesUpSomeTenSecondsAfterAnAbortThatNeverCompletes) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  ScriptedTransfer stuck;
  stuck.cancel_after = cancel;
  stuck.cancel_at_slice = 10;
  EXPECT_EQ(wait_for_transfer(stuck, cancel), WaitEnd::GaveUp);
  EXPECT_EQ(stuck.aborts, 1);
  EXPECT_EQ(stuck.slices, 10 + 201);  // 10 s is 200 slices; the wait ends on the first slice past it
}

}  // namespace
}  // namespace tavrel::usb
