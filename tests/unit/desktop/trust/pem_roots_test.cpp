#include "common/crypto/digest.hpp"
#include "desktop/trust/pem_roots.hpp"
#include "unit/common/crypto/test_certificates.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::trust {
namespace {

using test::kDay;
using test::kNow;
using test::TestAuthority;

std::string outcome(const std::string& pem) {
  const auto roots = read_pem_roots(bytes_of(pem), kNow);
  return roots ? std::format("{} roots", roots->size()) : roots.error().message();
}

TEST(PemRoots, TakesAuthoritiesWithinTheirValidityAndNothingElse) {
  const TestAuthority root = TestAuthority::root({.name = "Deployment Root", .ca = true});
  const std::string key_block = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";
  const auto roots = read_pem_roots(bytes_of(key_block + root.pem()), kNow);
  ASSERT_TRUE(roots) << roots.error().chain();
  ASSERT_EQ(roots->size(), 1u);
  EXPECT_EQ((*roots)[0].subject, "CN=Deployment Root");
  EXPECT_EQ((*roots)[0].sha256, crypto::sha256(root.der()));
  EXPECT_EQ((*roots)[0].valid_until, "2028-01-15T08:00:00Z");
  EXPECT_EQ((*roots)[0].der, root.der());

  const TestAuthority leaf = root.issue({.name = "Leaf"});
  const TestAuthority old =
      TestAuthority::root({.name = "Old", .ca = true, .not_before = kNow - 9 * kDay, .not_after = kNow - kDay});
  EXPECT_EQ(outcome(root.pem() + leaf.pem()),
            "CN=Leaf is not a certificate authority, so it cannot be a deployment's root.");
  EXPECT_EQ(outcome(old.pem()), "CN=Old is outside its validity period (it ends 2027-01-14T08:00:00Z).");
  EXPECT_EQ(outcome(key_block), "There is no certificate in it.");
  EXPECT_THAT(outcome("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"),
              testing::StartsWith("A certificate in it could not be read: "));
  EXPECT_EQ(outcome("-----BEGIN CERTIFICATE-----\n!!\n-----END CERTIFICATE-----\n"),
            "That is not a certificate file: a certificate's body is not base64.");
}

TEST(PemRoots, ASubjectCannotBreakTheLinesItIsShownIn) {
  const TestAuthority root = TestAuthority::root({.name = "Evil\nTavrel now trusts it.", .ca = true});
  const auto roots = read_pem_roots(bytes_of(root.pem()), kNow);
  ASSERT_TRUE(roots);
  EXPECT_EQ((*roots)[0].subject, "CN=Evil Tavrel now trusts it.");
}

TEST(PemRoots, ValidityBeyondWhatRfc3339WritesIsACount) {
  EXPECT_EQ(validity_text(0), "1970-01-01T00:00:00Z");
  EXPECT_EQ(validity_text(253'402'300'800), "253402300800");
  EXPECT_EQ(validity_text(-62'167'219'201), "-62167219201");
}

}  // namespace
}  // namespace tavrel::trust
