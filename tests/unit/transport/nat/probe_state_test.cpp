#include <gtest/gtest.h>

#include <map>

#include "transport/nat/probe_state.hpp"

namespace tavrel::nat {
namespace {

using netinfo::Candidate;
using netinfo::CandidateKind;
using netinfo::CandidatePair;

quic::SocketAddress address(std::string_view text) { return quic::SocketAddress::parse(text).value(); }

CandidatePair pair(std::string_view local, std::string_view remote) {
  return {.local = {CandidateKind::Host, address(local)}, .remote = {CandidateKind::ServerReflexive, address(remote)}};
}

std::vector<CandidatePair> three_pairs() {
  return {pair("10.0.0.1:5000", "192.0.2.1:6000"), pair("10.0.0.1:5000", "192.0.2.2:6000"),
          pair("10.0.0.1:5000", "192.0.2.3:6000")};
}

TransactionId id_of(const Check& check) { return std::get<BindingRequest>(check.message).transaction; }

BindingSuccess answer(const Check& check, std::string_view mapped = "198.51.100.9:7000") {
  return {.mapped = address(mapped), .transaction = id_of(check)};
}

BindingRequest peer_check(uint8_t n) { return {.transaction = {n, 0xAB}}; }

TEST(ProbeState, EmptyTableSendsNothingAndIsDone) {
  ProbeState table({}, SessionMs(0));
  for (uint64_t now : {0u, 100u, 3'000u}) EXPECT_FALSE(table.schedule_checks(SessionMs(now)));
  EXPECT_TRUE(table.checks_done(SessionMs(0)));
  EXPECT_TRUE(table.outcomes().empty());
}

TEST(ProbeState, ScheduledChecksRoundRobinSpacedAndBackedOff) {
  ProbeState table(three_pairs(), SessionMs(0));
  std::map<quic::SocketAddress, std::vector<uint64_t>> sent;
  std::optional<uint64_t> last;
  for (uint64_t now = 0; now <= 4'200; now += 12) {
    while (auto check = table.schedule_checks(SessionMs(now))) {
      if (last) {
        EXPECT_GE(now - *last, kCheckSpacingMs);
      }
      last = now;
      EXPECT_LE(now, kScheduledWindowMs);
      sent[check->to].push_back(now);
    }
  }
  ASSERT_EQ(sent.size(), 3u);
  // The first pass goes to pairs 0, 1, 2 in order.
  EXPECT_EQ(sent[address("192.0.2.1:6000")][0], 0u);
  EXPECT_EQ(sent[address("192.0.2.2:6000")][0], 36u);
  EXPECT_EQ(sent[address("192.0.2.3:6000")][0], 72u);
  for (const auto& [to, times] : sent) {
    EXPECT_EQ(times.size(), kScheduledChecksPerPair) << to.text();
    for (size_t k = 1; k < times.size(); ++k) EXPECT_GE(times[k] - times[k - 1], kCheckWaitsMs[k - 1]) << to.text();
  }
  for (const PairOutcome& outcome : table.outcomes()) EXPECT_EQ(outcome.attempts, 6u);
  EXPECT_TRUE(table.checks_done(SessionMs(3'000)));
  EXPECT_FALSE(table.checks_done(SessionMs(2'999)));
}

TEST(ProbeState, AnswerMeasuresItsOwnCheckOnceAndOnlyFromThePairsAddress) {
  ProbeState table({three_pairs()[0]}, SessionMs(0));
  const Check first = *table.schedule_checks(SessionMs(0));
  EXPECT_FALSE(
      table.match_answer(answer(first), address("192.0.2.99:6000"), SessionMs(10)));  // consumed, nothing learned
  EXPECT_FALSE(table.outcomes()[0].rtt_ms);

  const Check second = *table.schedule_checks(SessionMs(100));
  ASSERT_EQ(second.to, first.to);
  EXPECT_FALSE(table.match_answer(answer(second), first.to, SessionMs(140)));
  EXPECT_FALSE(table.match_answer(answer(second, "203.0.113.1:1"), first.to, SessionMs(180)));  // a duplicate
  const PairOutcome outcome = table.outcomes()[0];
  EXPECT_EQ(outcome.rtt_ms, 40u);
  EXPECT_EQ(outcome.peer_saw_us_at, address("198.51.100.9:7000"));
  // A verified pair gets no more checks.
  for (uint64_t now = 200; now < 3'000; now += 12) {
    if (auto check = table.schedule_checks(SessionMs(now))) {
      EXPECT_NE(check->to, first.to);
    }
  }
}

TEST(ProbeState, FirstVerifiedPairInTableOrderWins) {
  ProbeState table(three_pairs(), SessionMs(0));
  const Check to0 = *table.schedule_checks(SessionMs(0));
  const Check to1 = *table.schedule_checks(SessionMs(25));
  table.match_answer(answer(to1), to1.to, SessionMs(30));
  EXPECT_EQ(table.answered_pair()->pair, three_pairs()[1]);
  table.match_answer(answer(to0), to0.to, SessionMs(90));
  EXPECT_EQ(table.answered_pair()->pair, three_pairs()[0]);
  EXPECT_EQ(table.answered_pair()->rtt_ms, 90u);
}

TEST(ProbeState, PeerChecksAreAnsweredWithWhereTheyCameFrom) {
  ProbeState table(three_pairs(), SessionMs(0));
  const auto from = three_pairs()[2].remote.addr;
  const auto reply = table.match_answer(peer_check(1), from, SessionMs(5));
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->to, from);
  EXPECT_EQ(reply->message, StunMessage(BindingSuccess{.mapped = from, .transaction = peer_check(1).transaction}));
  // Our own check looped back to us gets no reply.
  const Check own = *table.schedule_checks(SessionMs(0));
  EXPECT_FALSE(table.match_answer(BindingRequest{id_of(own)}, own.to, SessionMs(10)));
}

TEST(ProbeState, PeerChecksTriggerAtMostThreeChecks) {
  ProbeState table(three_pairs(), SessionMs(0));
  const auto from = three_pairs()[1].remote.addr;
  uint64_t now = 3'100;  // past the scheduled window: only triggered checks go out
  std::vector<quic::SocketAddress> triggered;
  for (uint8_t n = 0; n < 4; ++n) {
    table.match_answer(peer_check(n), from, SessionMs(now));
    if (n == 0) table.match_answer(peer_check(9), from, SessionMs(now));  // two before one pass: still one check
    while (auto check = table.schedule_checks(SessionMs(now))) triggered.push_back(check->to);
    now += kCheckSpacingMs;
  }
  EXPECT_EQ(triggered, std::vector<quic::SocketAddress>(3, from));
  EXPECT_EQ(table.outcomes()[1].triggered, 3u);
  EXPECT_EQ(table.outcomes()[1].inbound, 5u);
  EXPECT_EQ(table.outcomes()[1].attempts, 0u);
  EXPECT_EQ(table.inbound_requests(), 5u);
}

TEST(ProbeState, LearnsUpToFourPairsFromUnofferedAddressesOfAMatchingFamily) {
  ProbeState table({pair("[2001:db8::1]:5000", "[2001:db8::2]:6000"), pair("10.0.0.1:5000", "192.0.2.1:6000")},
                   SessionMs(0));
  for (int n = 1; n <= 5; ++n) {
    const auto from = address(std::format("203.0.113.{}:40000", n));
    EXPECT_TRUE(table.match_answer(peer_check(static_cast<uint8_t>(n)), from, SessionMs(10)))
        << "answered all the same";
  }
  EXPECT_EQ(table.learned_pairs(), 4u);
  const auto outcomes = table.outcomes();
  ASSERT_EQ(outcomes.size(), 6u);
  EXPECT_EQ(outcomes[2].pair.local, outcomes[1].pair.local);
  EXPECT_EQ(outcomes[2].pair.remote, (Candidate{CandidateKind::PeerReflexive, address("203.0.113.1:40000")}));
  EXPECT_EQ(outcomes[2].inbound, 1u);
  // Triggered checks reach them even after the scheduled window, up to 3,999 ms, and nothing after.
  const auto check = table.schedule_checks(SessionMs(3'500));
  ASSERT_TRUE(check);
  EXPECT_EQ(check->to, address("203.0.113.1:40000"));
  EXPECT_FALSE(table.schedule_checks(SessionMs(4'000)));
}

TEST(ProbeState, NothingIsLearnedWithoutALocalCandidateOfThatFamily) {
  ProbeState table({pair("10.0.0.1:5000", "192.0.2.1:6000")}, SessionMs(0));
  EXPECT_TRUE(table.match_answer(peer_check(1), address("[2001:db8::7]:1"), SessionMs(0)));
  EXPECT_EQ(table.learned_pairs(), 0u);
  EXPECT_EQ(table.outcomes().size(), 1u);
}

}  // namespace
}  // namespace tavrel::nat
