#include <gmock/gmock.h>

#include "redirect/usb/serve_table.hpp"

namespace tavrel::usb {
namespace {

uint32_t endpoint(uint8_t type, uint8_t address) { return uint32_t{type} << 24 | uint32_t{address} << 16; }

ServeTable device() {
  return ServeTable(InterfaceState{
      {0, 0, {endpoint(2, 0x81), endpoint(2, 0x02)}},
      {1, 0, {}},
      {1, 2, {endpoint(3, 0x83), endpoint(1, 0x84)}},
  });
}

TEST(ServeTable, AnswersUnlinksByWhereTheRequestIs) {
  ServeTable table = device();
  EXPECT_EQ(table.unlink(10, 99)->status, kOk);  // never submitted

  table.submitted(1);
  EXPECT_EQ(table.unlink(11, 1)->status, kUnlinked);  // still waiting: answered now, and dropped by its worker
  EXPECT_FALSE(table.start(1));

  const CancelFlag running = table.submitted(2);
  ASSERT_TRUE(table.start(2));
  EXPECT_FALSE(table.unlink(12, 2));  // running: the transfer answers for it
  EXPECT_TRUE(running->load());
  const UsbIpReply reply = table.finished(2, SubmitReply{2, kUnlinked, 0, {}});
  ASSERT_TRUE(std::holds_alternative<UnlinkReply>(reply));
  EXPECT_EQ(std::get<UnlinkReply>(reply).seqnum, 12u);
  EXPECT_EQ(std::get<UnlinkReply>(reply).status, kUnlinked);

  table.submitted(3);
  ASSERT_TRUE(table.start(3));
  EXPECT_TRUE(std::holds_alternative<SubmitReply>(table.finished(3, SubmitReply{3, kOk, 0, {}})));
  for (const uint32_t answered : {1u, 2u, 3u}) {  // forgotten: a late unlink is answered as for one never sent
    EXPECT_EQ(table.unlink(20 + answered, answered)->status, kOk) << answered;
  }

  const CancelFlag left = table.submitted(4);
  table.cancel_all();
  EXPECT_TRUE(left->load());
}

TEST(ServeTable, FindsEndpointsInTheActiveSettings) {
  ServeTable table = device();
  EXPECT_EQ(table.find_endpoint(0x81), endpoint(2, 0x81));
  EXPECT_FALSE(table.find_endpoint(0x83));  // interface 1 is at setting 0
  table.alt_setting_chosen(1, 2);
  EXPECT_EQ(table.find_endpoint(0x83), endpoint(3, 0x83));
  table.configured(InterfaceState{{1, 0, {}}, {1, 2, {endpoint(3, 0x83)}}});
  EXPECT_FALSE(table.find_endpoint(0x83));  // back at setting 0
  EXPECT_FALSE(ServeTable(std::nullopt).find_endpoint(0x81));
}

TEST(ServeTable, KeysEndpointsAndCutsLongInData) {
  const std::tuple<uint32_t, uint32_t, uint8_t> keys[] = {{0, 0, 0x00}, {0, 1, 0x00}, {2, 0, 0x02}, {1, 1, 0x81}};
  for (const auto& [ep, direction, key] : keys) {
    EXPECT_EQ(endpoint_key(Submit{.direction = direction, .ep = ep}), key) << ep << " " << direction;
  }
  const Submit in{.seqnum = 4, .direction = 1, .transfer_buffer_length = 64};
  const SubmitReply cut = submit_result(in, Bytes(100, 7));
  EXPECT_EQ(cut.status, kOverflow);
  EXPECT_EQ(cut.actual_length, 64u);
  EXPECT_EQ(cut.data.size(), 64u);
  const SubmitReply out = submit_result(Submit{.seqnum = 5, .out = Bytes(512)}, Bytes{});
  EXPECT_EQ(out.actual_length, 512u);
  EXPECT_EQ(submit_result(in, kStalled).status, kStalled);
}

TEST(QueueBudget, HoldsBackADesktopThatOutrunsTheDevice) {
  QueueBudget budget;
  EXPECT_TRUE(budget.fits(QueueBudget::kMostBytes * 2));  // one request always fits
  budget.take(QueueBudget::kMostBytes * 2);
  EXPECT_FALSE(budget.fits(1));
  budget.give_back(QueueBudget::kMostBytes * 2);
  for (size_t i = 0; i < QueueBudget::kMostRequests; ++i) {
    ASSERT_TRUE(budget.fits(0));
    budget.take(0);
  }
  EXPECT_FALSE(budget.fits(0));
}

}  // namespace
}  // namespace tavrel::usb
