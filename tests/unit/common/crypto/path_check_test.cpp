#include "common/crypto/path_check.hpp"
#include "unit/common/crypto/test_certificates.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::crypto {
namespace {

using test::CertificateSpec;
using test::kDay;
using test::KeyType;
using test::kNow;
using test::TestAuthority;

constexpr std::string_view kPurpose = "2.25.1234567890";

std::string outcome(const TrustAnchors& anchors, const TestAuthority& leaf, const std::vector<Bytes>& intermediates,
                    PurposeRule rule = PurposeRule::Required, int64_t now = kNow) {
  const auto checked = PathCheck::verify(anchors, leaf.der(), intermediates, {kPurpose, rule, now});
  return checked ? "ok" : checked.error().name;
}

CertificateSpec ca(std::string name, std::vector<std::string> purposes = {std::string(kPurpose)}) {
  return {.name = std::move(name), .ca = true, .purposes = std::move(purposes)};
}

CertificateSpec leaf(std::vector<std::string> purposes = {std::string(kPurpose)}) {
  return {.name = "leaf", .purposes = std::move(purposes)};
}

class PathCheckTest : public testing::Test {
 protected:
  TestAuthority root = TestAuthority::root();
  TrustAnchors anchors = TrustAnchors::from_der(std::vector<Bytes>{root.der()});
};

TEST_F(PathCheckTest, FindsThePathWhateverTheOrderOfTheIntermediates) {
  const TestAuthority upper = root.issue(ca("upper"));
  const TestAuthority lower = upper.issue(ca("lower"));
  const TestAuthority signer = lower.issue(leaf());
  const TestAuthority stray = root.issue(ca("stray"));
  EXPECT_EQ(outcome(anchors, root.issue(leaf()), {}), "ok");
  EXPECT_EQ(outcome(anchors, signer, {upper.der(), lower.der()}), "ok");
  EXPECT_EQ(outcome(anchors, signer, {stray.der(), root.der(), lower.der(), upper.der()}), "ok");
  EXPECT_EQ(outcome(anchors, signer, {lower.der()}), "UnknownIssuer");
}

TEST_F(PathCheckTest, RefusesWhatNoAnchorIssued) {
  const TestAuthority foreign = TestAuthority::root({.name = "test root", .ca = true});
  EXPECT_EQ(outcome(anchors, foreign.issue(leaf()), {}), "UnknownIssuer");
  EXPECT_EQ(outcome(TrustAnchors::from_der(std::vector<Bytes>{Bytes{1, 2, 3}}), root.issue(leaf()), {}),
            "UnknownIssuer");
  // An issuer of the right name that is no CA.
  const TestAuthority plain = root.issue({.name = "plain", .purposes = {std::string(kPurpose)}});
  EXPECT_EQ(outcome(anchors, plain.issue(leaf()), {plain.der()}), "IssuerNotCa");
}

TEST_F(PathCheckTest, RequiresThePurposeOfEveryCertificateBelowTheAnchor) {
  const TestAuthority bare = root.issue(ca("bare", {}));
  const TestAuthority other = root.issue(ca("other", {std::string(test::kServerAuth)}));
  const struct {
    const char* what;
    const TestAuthority& issuer;
    std::vector<std::string> purposes;
    std::string required;
    std::string when_listed;
  } cases[] = {
      {"leaf without the extension", root, {}, "RequiredEkuNotFound", "ok"},
      {"leaf with another purpose",
       root,
       {std::string(test::kServerAuth)},
       "RequiredEkuNotFound",
       "RequiredEkuNotFound"},
      {"leaf with it among others", root, {std::string(test::kServerAuth), std::string(kPurpose)}, "ok", "ok"},
      {"intermediate without the extension", bare, {std::string(kPurpose)}, "RequiredEkuNotFound", "ok"},
      {"intermediate with another purpose",
       other,
       {std::string(kPurpose)},
       "RequiredEkuNotFound",
       "RequiredEkuNotFound"},
  };
  for (const auto& row : cases) {
    const TestAuthority signer = row.issuer.issue(leaf(row.purposes));
    const std::vector<Bytes> chain = {bare.der(), other.der()};
    EXPECT_EQ(outcome(anchors, signer, chain, PurposeRule::Required), row.required) << row.what;
    EXPECT_EQ(outcome(anchors, signer, chain, PurposeRule::WhenListed), row.when_listed) << row.what;
  }
  const auto missing =
      PathCheck::verify(anchors, root.issue(leaf({})).der(), {}, {kPurpose, PurposeRule::Required, kNow});
  EXPECT_EQ(missing.error().kind, PathFailure::Kind::LacksPurpose);
}

TEST_F(PathCheckTest, TestsTheDatesOfThePathButNotOfTheAnchor) {
  const TestAuthority expired = root.issue(
      {.name = "leaf", .purposes = {std::string(kPurpose)}, .not_before = kNow - 2 * kDay, .not_after = kNow - 1});
  const TestAuthority early = root.issue(
      {.name = "leaf", .purposes = {std::string(kPurpose)}, .not_before = kNow + 1, .not_after = kNow + kDay});
  const TestAuthority old_intermediate = root.issue(
      {.name = "old", .ca = true, .purposes = {std::string(kPurpose)}, .not_before = 0, .not_after = kNow - kDay});
  const TestAuthority old_root =
      TestAuthority::root({.name = "old root", .ca = true, .not_before = 0, .not_after = kNow - kDay});
  EXPECT_EQ(outcome(anchors, expired, {}), "CertExpired");
  EXPECT_EQ(outcome(anchors, expired, {}, PurposeRule::Required, kNow - 1), "ok");
  EXPECT_EQ(outcome(anchors, early, {}), "CertNotValidYet");
  EXPECT_EQ(outcome(anchors, old_intermediate.issue(leaf()), {old_intermediate.der()}), "CertExpired");
  EXPECT_EQ(outcome(TrustAnchors::from_der(std::vector<Bytes>{old_root.der()}), old_root.issue(leaf()), {}), "ok");
}

TEST_F(PathCheckTest, AcceptsTheSignatureAlgorithmsOfItsSet) {
  const TestAuthority p384 = TestAuthority::root({.name = "p384 root", .ca = true, .key = KeyType::P384});
  const TestAuthority p384_intermediate =
      p384.issue({.name = "p384", .ca = true, .purposes = {std::string(kPurpose)}, .key = KeyType::P384});
  EXPECT_EQ(outcome(TrustAnchors::from_der(std::vector<Bytes>{p384.der()}), p384_intermediate.issue(leaf()),
                    {p384_intermediate.der()}),
            "ok");

  // An RSA intermediate signs the leaf: TLS servers' chains may, tickets may not.
  const auto rsa_signed = [&](KeyType key, SignatureSet set) {
    const TestAuthority rsa = root.issue({.name = "rsa", .ca = true, .purposes = {std::string(kPurpose)}, .key = key});
    const auto checked = PathCheck::verify(anchors, rsa.issue(leaf()).der(), std::vector<Bytes>{rsa.der()},
                                           {kPurpose, PurposeRule::Required, kNow, set});
    return checked ? std::string("ok") : checked.error().name;
  };
  const struct {
    KeyType key;
    SignatureSet set;
    std::string_view expected;
  } cases[] = {
      {KeyType::Rsa, SignatureSet::Deployment, "UnsupportedSignatureAlgorithm"},
      {KeyType::Rsa, SignatureSet::Tls, "ok"},
      {KeyType::RsaPss, SignatureSet::Tls, "ok"},
      {KeyType::RsaPss, SignatureSet::Deployment, "UnsupportedSignatureAlgorithm"},
      {KeyType::SmallRsa, SignatureSet::Tls, "UnsupportedSignatureAlgorithm"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(rsa_signed(row.key, row.set), row.expected)
        << static_cast<int>(row.key) << " " << static_cast<int>(row.set);
  }

  // The leaf's own RSA key, which signs the handshake, is held to the issuers' floor.
  for (const auto& [key, expected] :
       {std::pair{KeyType::Rsa, "ok"}, {KeyType::SmallRsa, "UnsupportedSignatureAlgorithm"}}) {
    CertificateSpec spec = leaf();
    spec.key = key;
    const auto checked = PathCheck::verify(anchors, root.issue(spec).der(), {},
                                           {kPurpose, PurposeRule::Required, kNow, SignatureSet::Tls});
    EXPECT_EQ(checked ? std::string("ok") : checked.error().name, expected) << static_cast<int>(key);
  }
}

TEST_F(PathCheckTest, RefusesALeafThatIsNoEndEntity) {
  const auto garbage =
      PathCheck::verify(anchors, Bytes{0x30, 0x03, 1, 2, 3}, {}, {kPurpose, PurposeRule::Required, kNow});
  EXPECT_EQ(garbage.error().name, "BadDer");
  EXPECT_EQ(garbage.error().kind, PathFailure::Kind::BadEncoding);
  EXPECT_EQ(outcome(anchors, root.issue(ca("a CA")), {}), "CaUsedAsEndEntity");
}

}  // namespace
}  // namespace tavrel::crypto
