#include <gmock/gmock.h>

#include <condition_variable>
#include <mutex>

#include "common/base/overloaded.hpp"
#include "redirect/usb/endpoint_workers.hpp"

namespace tavrel::usb {
namespace {

// A loop-back device: bulk OUT on endpoint 2 keeps the data, bulk IN on endpoint 1 gives it back, and an IN read
// with nothing kept waits until it is cancelled, as a device with nothing to say does.
class LoopDevice final : public UsbDevice {
 public:
  Outcome control_transfer(uint64_t, ByteView, const CancelFlag&) override { return Bytes{}; }
  Outcome data_transfer(uint32_t endpoint, ByteView out, uint32_t in_length, const CancelFlag& cancel) override {
    std::unique_lock lock(mutex_);
    if (!(endpoint_address(endpoint) & 0x80)) {
      kept_.assign(out.begin(), out.end());
      return Bytes{};
    }
    while (kept_.empty() && !cancel->load()) changed_.wait_for(lock, std::chrono::milliseconds(5));
    if (kept_.empty()) return kUnlinked;
    Bytes data = std::exchange(kept_, {});
    data.resize(std::min<size_t>(data.size(), in_length));
    return data;
  }
  int32_t set_configuration(uint8_t) override { return kOk; }
  int32_t set_alt_setting(uint8_t, uint8_t) override { return kOk; }
  int32_t clear_halt(uint8_t) override { return kOk; }
  std::optional<InterfaceState> interface_state() const override {
    return InterfaceState{{0, 0, {2u << 24 | 0x81u << 16 | 512, 2u << 24 | 0x02u << 16 | 512}}};
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  Bytes kept_;
};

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
  EXPECT_EQ(table->in_flight(), 0u);
}

}  // namespace
}  // namespace tavrel::usb
