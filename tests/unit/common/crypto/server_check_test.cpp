#include "common/base/text.hpp"
#include "common/crypto/digest.hpp"
#include "common/crypto/server_check.hpp"
#include "common/deployment.hpp"
#include "unit/common/crypto/test_certificates.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::crypto {
namespace {

using test::kNow;
using test::TestAuthority;

const std::string kRelay(deployment::kRelayPurpose);
const std::string kServerAuth(test::kServerAuth);

std::string outcome(const ServerCheck& check, const std::vector<Bytes>& chain, std::string_view name = "relay.test") {
  const Result<> checked = check.check(chain, name, kNow);
  return checked ? "ok" : checked.error().message();
}

std::optional<CertificateRefusal> refusal(const ServerCheck& check, const std::vector<Bytes>& chain) {
  const Result<> checked = check.check(chain, "relay.test", kNow);
  if (checked) return std::nullopt;
  return refusal_of(checked.error());
}

class ServerCheckTest : public testing::Test {
 protected:
  TestAuthority root = TestAuthority::root();
  TestAuthority intermediate = root.issue({.name = "intermediate", .ca = true});
  std::vector<Bytes> roots = {root.der()};

  std::vector<Bytes> chain(std::vector<std::string> purposes, std::vector<std::string> names = {"relay.test"}) {
    const TestAuthority server = intermediate.issue({.name = "server", .purposes = purposes, .dns_names = names});
    return {server.der(), intermediate.der()};
  }
};

TEST_F(ServerCheckTest, StandardChecksNameChainAndServerAuthentication) {
  const auto check = StandardServerCert::create(roots).value();
  EXPECT_EQ(outcome(check, chain({kServerAuth})), "ok");
  EXPECT_EQ(outcome(check, chain({})), "ok");
  EXPECT_EQ(outcome(check, chain({kServerAuth}), "other.test"),
            "the server's certificate was refused: NotValidForName \"other.test\"");
  EXPECT_EQ(refusal(check, chain({kRelay})), CertificateRefusal::InvalidPurpose);

  const TestAuthority foreign = TestAuthority::root();
  const auto elsewhere = StandardServerCert::create(std::vector<Bytes>{foreign.der()}).value();
  EXPECT_EQ(outcome(elsewhere, chain({kServerAuth})), "the server's certificate was refused: UnknownIssuer");
  EXPECT_EQ(refusal(elsewhere, chain({kServerAuth})), CertificateRefusal::UnknownIssuer);
  EXPECT_EQ(refusal(check, {}), CertificateRefusal::BadEncoding);
}

TEST_F(ServerCheckTest, TakesRsaChainsAndOnlyAlternativeNames) {
  const auto check = StandardServerCert::create(roots).value();
  const TestAuthority rsa_root = TestAuthority::root({.name = "rsa root", .ca = true, .key = test::KeyType::Rsa});
  const TestAuthority rsa_intermediate = rsa_root.issue({.name = "rsa", .ca = true, .key = test::KeyType::Rsa});
  const TestAuthority rsa_server = rsa_intermediate.issue(
      {.name = "server", .purposes = {kServerAuth}, .dns_names = {"relay.test"}, .key = test::KeyType::Rsa});
  const auto rsa_check = StandardServerCert::create(std::vector<Bytes>{rsa_root.der()}).value();
  EXPECT_EQ(outcome(rsa_check, {rsa_server.der(), rsa_intermediate.der()}), "ok");
  const auto rsa_relay = RelayServerCert::create(std::vector<Bytes>{rsa_root.der()}).value();
  const TestAuthority rsa_relay_server = rsa_intermediate.issue(
      {.name = "relay", .purposes = {kServerAuth, kRelay}, .dns_names = {"relay.test"}, .key = test::KeyType::Rsa});
  EXPECT_EQ(outcome(rsa_relay, {rsa_relay_server.der(), rsa_intermediate.der()}), "ok");

  // The subject's common name is no DNS name, and a DNS name is no address.
  const TestAuthority named_only = intermediate.issue({.name = "relay.test", .purposes = {kServerAuth}});
  EXPECT_EQ(outcome(check, {named_only.der(), intermediate.der()}),
            "the server's certificate was refused: NotValidForName \"relay.test\"");
  const TestAuthority dotted = intermediate.issue({.name = "127.0.0.1", .dns_names = {"127.0.0.1"}});
  EXPECT_EQ(outcome(check, {dotted.der(), intermediate.der()}, "127.0.0.1"),
            "the server's certificate was refused: NotValidForName \"127.0.0.1\"");
}

TEST_F(ServerCheckTest, RelayMustAlsoCarryTheRelayPurpose) {
  const auto check = RelayServerCert::create(roots).value();
  EXPECT_EQ(outcome(check, chain({kServerAuth, kRelay})), "ok");
  EXPECT_EQ(refusal(check, chain({kServerAuth})), CertificateRefusal::InvalidPurpose);
  // Without server authentication the standard check refuses first.
  EXPECT_EQ(refusal(check, chain({kRelay})), CertificateRefusal::InvalidPurpose);
  EXPECT_EQ(outcome(check, chain({kServerAuth, kRelay}), "other.test"),
            "the server's certificate was refused: NotValidForName \"other.test\"");
}

TEST_F(ServerCheckTest, RelayNeedsReadableRoots) {
  EXPECT_EQ(test::outcome(RelayServerCert::create({})), "no trust roots to verify a relay against");
  EXPECT_EQ(test::outcome(RelayServerCert::create(std::vector<Bytes>{root.der(), Bytes{1, 2}})),
            "trust root 2 of 2 is not a certificate");
}

TEST(PinnedServerCert, MatchesTheDigestInAnyNotationAndNothingElse) {
  const TestAuthority host = TestAuthority::root({.name = "host", .not_before = 0, .not_after = 1});
  const std::string digest = sha256(host.der());
  std::string shouted;
  for (size_t at = 0; at < digest.size(); at += 2) shouted += (at ? ":" : "") + ascii_upper(digest.substr(at, 2));
  for (const std::string& pin : {digest, shouted}) {
    EXPECT_EQ(outcome(PinnedServerCert(pin), {host.der()}, "any name"), "ok") << pin;
  }
  const std::string refused = std::format(
      "the peer's certificate does not match the pin this session was granted (presented sha256 {})", digest);
  for (const std::string& pin : {digest.substr(0, 63), digest + "0", std::string(64, '0'), std::string()}) {
    EXPECT_EQ(outcome(PinnedServerCert(pin), {host.der()}), refused) << pin;
  }
}

}  // namespace
}  // namespace tavrel::crypto
