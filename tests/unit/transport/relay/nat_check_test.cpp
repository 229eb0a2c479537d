#include <gtest/gtest.h>

#include "transport/relay/nat_check.hpp"

namespace tavrel::relay {
namespace {

using namespace std::chrono_literals;
using quic::SocketAddress;

const SocketAddress kStunPort = SocketAddress::v4({127, 0, 0, 1}, 3479);
const SocketAddress kMapped = SocketAddress::v4({198, 51, 100, 4}, 50'000);
constexpr std::string_view kToken = "media-token";
const nat::TransactionId kTransaction = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const Instant kStart{};

NatCheck check() { return NatCheck(kStunPort, kTransaction, to_bytes(bytes_of(kToken)), kStart); }

quic::ProbeDatagram answer(nat::TransactionId transaction, std::string_view key, SocketAddress from = kStunPort) {
  auto bytes = nat::encode(nat::BindingSuccess{.mapped = kMapped, .transaction = transaction}, {}, bytes_of(key));
  return {.payload = std::move(bytes).value(), .source = from};
}

TEST(NatCheck, SendsAtZero120And260AndEndsAt400) {
  auto silent = check();
  EXPECT_EQ(silent.take_due_sends(kStart), 1);
  EXPECT_EQ(silent.next_wake(), kStart + 120ms);
  EXPECT_EQ(silent.take_due_sends(kStart + 119ms), 0);
  EXPECT_EQ(silent.take_due_sends(kStart + 120ms), 1);
  EXPECT_EQ(silent.next_wake(), kStart + 260ms);
  EXPECT_FALSE(silent.expired(kStart + 399ms));
  EXPECT_EQ(silent.take_due_sends(kStart + 300ms), 1);
  EXPECT_EQ(silent.next_wake(), kStart + 400ms);
  EXPECT_EQ(silent.take_due_sends(kStart + 500ms), 0);
  EXPECT_TRUE(silent.expired(kStart + 400ms));

  // A loop woken late sends everything that fell due, and never more than three.
  auto late = check();
  EXPECT_EQ(late.take_due_sends(kStart + 1s), 3);
  EXPECT_EQ(late.take_due_sends(kStart + 2s), 0);
}

TEST(NatCheck, TakesOnlyTheAnswerToItsOwnRequestFromTheStunPort) {
  auto judged = check();
  EXPECT_EQ(judged.judge(answer(kTransaction, kToken, SocketAddress::v4({127, 0, 0, 1}, 4433))),
            NatCheck::Verdict::Unrelated);
  EXPECT_EQ(judged.judge(answer(kTransaction, kToken, SocketAddress::v4({127, 0, 0, 2}, 3479))),
            NatCheck::Verdict::Unrelated);
  nat::TransactionId other = kTransaction;
  other[0] ^= 1;
  EXPECT_EQ(judged.judge(answer(other, kToken)), NatCheck::Verdict::Dropped);
  EXPECT_EQ(judged.judge(answer(kTransaction, "another token")), NatCheck::Verdict::Dropped);
  EXPECT_EQ(judged.judge({.payload = nat_check_request(kTransaction, "s", kToken).value(), .source = kStunPort}),
            NatCheck::Verdict::Dropped);
  EXPECT_EQ(judged.judge({.payload = {0, 1, 0, 0}, .source = kStunPort}), NatCheck::Verdict::Dropped);
  EXPECT_EQ(judged.mapped(), std::nullopt);

  EXPECT_EQ(judged.judge(answer(kTransaction, kToken)), NatCheck::Verdict::Answered);
  EXPECT_EQ(judged.mapped(), kMapped);
}

TEST(NatCheck, RequestNamesTheSessionAndIsKeyedWithTheToken) {
  const Bytes request = nat_check_request(kTransaction, "sess-1", kToken).value();
  const auto read = nat::decode(request, bytes_of(kToken));
  ASSERT_TRUE(read);
  EXPECT_EQ(std::get<nat::BindingRequest>(*read).transaction, kTransaction);
  EXPECT_NE(text_of(request).find("s1:sess-1"), std::string_view::npos);
  EXPECT_FALSE(nat::decode(request, bytes_of("other")));
}

}  // namespace
}  // namespace tavrel::relay
