#include <gmock/gmock.h>

#include "transport/netinfo/pairing.hpp"

namespace tavrel::netinfo {
namespace {

Candidate host(std::string_view text) { return {CandidateKind::Host, SocketAddress::parse(text).value()}; }
Candidate reflexive(std::string_view text) {
  return {CandidateKind::ServerReflexive, SocketAddress::parse(text).value()};
}

std::vector<std::string> texts(const std::vector<CandidatePair>& pairs) {
  std::vector<std::string> out;
  for (const auto& pair : pairs) out.push_back(std::format("{}", pair));
  return out;
}

TEST(Pairing, SkipsWhatCannotCarryAPath) {
  struct Row {
    Candidate local;
    Candidate remote;
    bool paired;
  };
  const Row rows[] = {
      {host("127.0.0.1:5000"), host("127.0.0.1:6000"), true},
      {host("10.0.0.2:5000"), host("127.0.0.1:6000"), false},  // loopback only with loopback
      {host("10.0.0.2:5000"), host("[2001:db8::1]:6000"), false},
      {host("[2001:db8::2]:5000"), host("192.0.2.1:6000"), false},
      {host("10.0.0.2:5000"), host("169.254.3.4:6000"), false},
      {host("10.0.0.2:5000"), host("192.0.2.1:0"), false},
      {host("10.0.0.2:5000"), host("192.0.2.1:6000"), true},
      {host("127.0.0.1:5000"), host("192.0.2.1:6000"), true},
  };
  for (const Row& row : rows) {
    const auto pairs = pair_candidates(std::span(&row.local, 1), std::span(&row.remote, 1));
    EXPECT_EQ(pairs.size(), row.paired ? 1u : 0u) << std::format("{} -> {}", row.local, row.remote);
  }
}

TEST(Pairing, TakesEightOfEachSideAndEachPairOnce) {
  std::vector<Candidate> local;
  std::vector<Candidate> remote;
  for (int i = 1; i <= 9; ++i) {
    local.push_back(host(std::format("10.0.0.{}:5000", i)));
    remote.push_back(host(std::format("192.0.2.{}:6000", i)));
  }
  remote.insert(remote.begin() + 1, remote.front());  // a repeat pushes the eighth out of reach, too
  const auto pairs = pair_candidates(local, remote);
  EXPECT_EQ(pairs.size(), 8u * 7u);
  for (const auto& pair : pairs) {
    EXPECT_NE(pair.local.addr.ip[3], 9) << std::format("{}", pair);
    EXPECT_NE(pair.remote.addr.ip[3], 8) << std::format("{}", pair);
    EXPECT_NE(pair.remote.addr.ip[3], 9) << std::format("{}", pair);
  }
}

TEST(Pairing, HostPairsFirstThenIpv6ThenByText) {
  const std::vector<Candidate> local{host("10.0.0.2:5000"), host("[2001:db8::2]:5000")};
  const std::vector<Candidate> remote{reflexive("198.51.100.7:40000"), host("192.0.2.9:6000"), host("192.0.2.10:6000"),
                                      reflexive("[2001:db8::7]:40000"), host("[2001:db8::1]:6000")};
  EXPECT_THAT(
      texts(pair_candidates(local, remote)),
      testing::ElementsAre("host [2001:db8::2]:5000 -> host [2001:db8::1]:6000",
                           // "10.0.0.2:5000" is the smaller text of both, so the larger decides
                           "host 10.0.0.2:5000 -> host 192.0.2.10:6000", "host 10.0.0.2:5000 -> host 192.0.2.9:6000",
                           "host [2001:db8::2]:5000 -> srflx [2001:db8::7]:40000",
                           "host 10.0.0.2:5000 -> srflx 198.51.100.7:40000"));
}

TEST(Pairing, SameKeyKeepsTheGivenOrder) {
  const Candidate local = host("10.0.0.2:5000");
  const std::vector<Candidate> remote{reflexive("192.0.2.1:6000"),
                                      {CandidateKind::PeerReflexive, SocketAddress::parse("192.0.2.1:6000").value()}};
  const auto pairs = pair_candidates(std::span(&local, 1), remote);
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].remote.kind, CandidateKind::ServerReflexive);
  EXPECT_EQ(pairs[1].remote.kind, CandidateKind::PeerReflexive);
}

}  // namespace
}  // namespace tavrel::netinfo
