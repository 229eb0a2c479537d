#include <gmock/gmock.h>

#include "stream/session/direct_path_plan.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::session {
namespace {

using netinfo::Candidate;
using netinfo::CandidateKind;
using quic::SocketAddress;

const SocketAddress kReflexive = SocketAddress::v4({198, 51, 100, 7}, 40'000);
const SocketAddress kLocal = SocketAddress::v4({10, 0, 0, 2}, 0);
const quic::TransportTuning kNoSettings;
constexpr std::string_view kPin = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";

TEST(HostCandidates, TheLocalAddressOnlyWhenAsked) {
  EXPECT_EQ(host_candidates(kReflexive, kLocal, 5'000, false),
            (std::vector<Candidate>{{CandidateKind::ServerReflexive, kReflexive}}));
  EXPECT_EQ(host_candidates(kReflexive, kLocal, 5'000, true),
            (std::vector<Candidate>{{CandidateKind::Host, SocketAddress::v4({10, 0, 0, 2}, 5'000)},
                                    {CandidateKind::ServerReflexive, kReflexive}}));
  // On a network without a NAT the relay sees the local address itself: offered once.
  EXPECT_EQ(host_candidates(SocketAddress::v4({10, 0, 0, 2}, 5'000), kLocal, 5'000, true).size(), 1u);
  // Nothing that no peer can send to.
  EXPECT_EQ(host_candidates(SocketAddress::v4({0, 0, 0, 0}, 9), std::nullopt, 5'000, true), std::vector<Candidate>{});
}

class DirectPathSetup : public testing::Test {
 protected:
  static RelaySessionFacts facts() { return {.datagrams = true, .reflexive = kReflexive}; }

  static broker::NativeHandoff grant(bool pinned) {
    broker::NativeHandoff handoff;
    if (pinned) handoff.host_cert_sha256 = std::string(kPin);
    return handoff;
  }
};

TEST_F(DirectPathSetup, MakesACertificateOnlyForAPinnedHost) {
  const test::CapturedLog log;
  int made = 0;
  const CertificateMaker maker = [&] {
    ++made;
    return crypto::make_client_certificate();
  };
  EXPECT_FALSE(direct_path_setup(grant(false), facts(), maker, kNoSettings));
  EXPECT_EQ(made, 0);

  const auto tls = direct_path_setup(grant(true), facts(), maker, kNoSettings);
  ASSERT_TRUE(tls);
  EXPECT_EQ(tls->client_pin.size(), 64u);
  ASSERT_TRUE(tls->config.identity);
  EXPECT_EQ(tls->config.identity->certificate_sha256, tls->client_pin);
  EXPECT_EQ(tls->config.alpn.front(), "tavrel-media/1");
  EXPECT_EQ(log.count("vesk_session"), 0u);
}

TEST_F(DirectPathSetup, AFailedCertificateLeavesTheSessionOnTheRelay) {
  const test::CapturedLog log;
  const CertificateMaker failing = [] {
    return Result<crypto::ClientIdentity>(fail(Error("no key store").context("the key")));
  };
  EXPECT_FALSE(direct_path_setup(grant(true), facts(), failing, kNoSettings));
  EXPECT_EQ(log.count("p2p: no client certificate for the direct path"), 1u);
  EXPECT_THAT(log.text(), testing::HasSubstr("error=making a client certificate: the key: no key store"));
}

TEST_F(DirectPathSetup, TheTenantsPolicyComesLast) {
  const test::CapturedLog log;
  // The plan owns the probe channel, so each step below gets one of its own.
  auto planned = [] {
    auto made = new_direct_path_plan(host_candidates(kReflexive, kLocal, 5'000, true), nullptr);
    return attach_direct_path_tls(
        std::move(made), direct_path_setup(grant(true), facts(), crypto::make_client_certificate, kNoSettings));
  };
  auto plan = planned();
  ASSERT_TRUE(plan.tls);
  EXPECT_EQ(plan.candidates.size(), 2u);
  EXPECT_TRUE(plan.punch && plan.direct_slot && plan.handshake && plan.outcomes);

  const auto kept = direct_path_policy(std::move(plan), true);
  EXPECT_TRUE(kept.tls);
  EXPECT_EQ(log.count("vesk_media::punch"), 0u);

  const auto refused = direct_path_policy(planned(), false);
  EXPECT_TRUE(refused.candidates.empty());
  EXPECT_FALSE(refused.tls || refused.punch || refused.direct_slot || refused.handshake || refused.media_socket ||
               refused.outcomes);
  EXPECT_EQ(log.count("direct path: off for this session by the tenant's policy"), 1u);

  const auto bare = attach_direct_path_tls(planned(), std::nullopt);
  EXPECT_FALSE(bare.tls || bare.punch || bare.direct_slot || bare.handshake);
  EXPECT_TRUE(bare.outcomes);
}

}  // namespace
}  // namespace tavrel::session
