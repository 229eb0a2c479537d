#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>

#include "common/base/overloaded.hpp"
#include "redirect/usb/endpoint_workers.hpp"
#include "unit/redirect/usb/loop_device.hpp"

namespace tavrel::usb {
namespace {

struct Replies {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<UsbIpReply> got;

  ReplySink sink() {
    return [this](UsbIpReply reply) {
      const std::scoped_lock lock(mutex);
      got.push_back(std::move(reply));
      arrived.notify_all();
    };
  }
  std::vector<UsbIpReply> wait_for(size_t count) {
    std::unique_lock lock(mutex);
    arrived.wait_for(lock, std::chrono::seconds(10), [&] { return got.size() >= count; });
    return got;
  }
};

TEST(EndpointWorkers, BulkDataMakesTheRoundTripAndAnUnlinkedReadGivesOnlyItsUnlink) {
  auto device = std::make_shared<LoopDevice>();
  auto table = std::make_shared<ServeTable>(device->interface_state());
  Replies replies;
  EndpointWorkers workers(device, table, replies.sink());

  // A read that waits, unlinked while it runs: RET_UNLINK -104 and no RET_SUBMIT.
  ASSERT_TRUE(
      workers.submit(Submit{.seqnum = 1, .direction = 1, .ep = 1, .transfer_buffer_length = 64}, table->submitted(1)));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));        // the worker has taken it up, most likely
  if (auto at_once = table->unlink(2, 1)) replies.sink()(*at_once);  // it had not: the serving task answers
  auto got = replies.wait_for(1);
  ASSERT_EQ(got.size(), 1u);
  ASSERT_TRUE(std::holds_alternative<UnlinkReply>(got[0]));
  EXPECT_EQ(std::get<UnlinkReply>(got[0]).seqnum, 2u);
  EXPECT_EQ(std::get<UnlinkReply>(got[0]).status, kUnlinked);

  const Bytes data{1, 2, 3, 4, 5};
  ASSERT_TRUE(
      workers.submit(Submit{.seqnum = 3, .ep = 2, .transfer_buffer_length = 5, .out = data}, table->submitted(3)));
  got = replies.wait_for(2);
  ASSERT_TRUE(
      workers.submit(Submit{.seqnum = 4, .direction = 1, .ep = 1, .transfer_buffer_length = 64}, table->submitted(4)));
  got = replies.wait_for(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(std::get<SubmitReply>(got[1]).actual_length, 5u);
  EXPECT_EQ(std::get<SubmitReply>(got[2]).data, data);
  for (const uint32_t answered : {1u, 3u, 4u}) {  // forgotten: a late unlink is answered as for one never sent
    const auto late = table->unlink(20 + answered, answered);
    ASSERT_TRUE(late) << answered;
    EXPECT_EQ(late->status, kOk) << answered;
  }
}

}  // namespace
}  // namespace tavrel::usb
