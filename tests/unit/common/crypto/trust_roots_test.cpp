#include "common/base/text.hpp"
#include "common/crypto/pem.hpp"
#include "common/crypto/trust_roots.hpp"
#include "unit/common/crypto/test_certificates.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::crypto {
namespace {

using test::TestAuthority;

constexpr std::string_view kKeyBlock = "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n";

TEST(PemRoots, CountsOnlyCertificateBlocksThatCannotServe) {
  const TestAuthority root = TestAuthority::root();
  const std::string text = std::format(
      "comment: x\n{}{}between\n{}-----BEGIN CERTIFICATE-----\n!!\n"
      "-----END CERTIFICATE-----\n{}",
      kKeyBlock, root.pem(), to_pem("CERTIFICATE", bytes_of("not DER")), root.pem());
  const PemRoots roots = parse_pem_roots(text);
  EXPECT_EQ(roots.usable, (std::vector<Bytes>{root.der(), root.der()}));
  EXPECT_EQ(roots.skipped, 2);

  const PemRoots key_and_one = parse_pem_roots(std::string(kKeyBlock) + root.pem());
  EXPECT_EQ(key_and_one.usable.size(), 1);
  EXPECT_EQ(key_and_one.skipped, 0);
}

class TrustRootsTest : public testing::Test {
 protected:
  test::TempFolder folder;
  test::CapturedLog log;
  TestAuthority file_root = TestAuthority::root({.name = "file root", .ca = true});
  TestAuthority listed_root = TestAuthority::root({.name = "listed root", .ca = true});
  TrustRoots roots;

  std::string use_file(std::string_view text) {
    const Path path = folder / "ca.pem";
    write_file(path, bytes_of(text)).value();
    return path_text(path);
  }
};

TEST_F(TrustRootsTest, RegistersOnlyWhatIsUsable) {
  EXPECT_EQ(roots.register_trust_roots("empty", std::string(kKeyBlock)), 0);
  EXPECT_EQ(roots.register_trust_roots("mixed", listed_root.pem() + to_pem("CERTIFICATE", bytes_of("x"))), 1);
  EXPECT_EQ(log.count("tls: some entries could not be used as trust roots and were skipped source=mixed skipped=1"), 1);
  roots.clear_root_source_flag();
  EXPECT_EQ(roots.load_trust_roots().value(), std::vector<Bytes>{listed_root.der()});
  EXPECT_THAT(log.text(), testing::HasSubstr("registered=[mixed (1)]"));
}

TEST_F(TrustRootsTest, TheNamedFileComesAfterWhatWasRegistered) {
  TrustRoots named(use_file(std::string(kKeyBlock) + file_root.pem()));
  named.clear_root_source_flag();  // does not concern a file named on purpose
  named.register_trust_roots("Tavrel's trust list", listed_root.pem());
  EXPECT_EQ(named.load_trust_roots().value(), (std::vector<Bytes>{listed_root.der(), file_root.der()}));
  EXPECT_EQ(log.count("tls: trusting the deployment root file, plus anything registered"), 1);
  named.load_trust_roots().value();
  EXPECT_EQ(log.count("tls: trusting"), 1);
}

TEST_F(TrustRootsTest, AFileThatCannotBeReadLeavesWhatWasRegistered) {
  const Path missing = folder / "missing.pem";
  TrustRoots named(path_text(missing));
  const auto nothing = named.load_trust_roots();
  ASSERT_FALSE(nothing);
  EXPECT_THAT(nothing.error().message(),
              testing::StartsWith(std::format("no deployment root at {}", path_text(missing))));
  EXPECT_THAT(nothing.error().message(),
              testing::EndsWith("; and nothing else is trusted either. Add this deployment in Tavrel (Settings, "
                                "Deployments), or run `tavrel --trust https://<portal>`"));

  named.register_trust_roots("Tavrel's trust list", listed_root.pem());
  EXPECT_EQ(named.load_trust_roots().value(), std::vector<Bytes>{listed_root.der()});
  EXPECT_THAT(log.text(), testing::HasSubstr("tls: TAVREL_TLS_ROOTS names a file that cannot be read; trusting only "
                                             "what was registered"));
}

TEST_F(TrustRootsTest, BlankSettingMeansTheMachinesFile) {
  TrustRoots named(" \t");
  named.clear_root_source_flag();
  const auto nothing = named.load_trust_roots();
  ASSERT_FALSE(nothing);
  EXPECT_THAT(nothing.error().message(),
              testing::StartsWith("this process trusts only its user's own roots, not the machine's file at "));
  EXPECT_THAT(nothing.error().message(), testing::HasSubstr("ca.pem; and nothing else is trusted either."));

  named.register_trust_roots("Tavrel's trust list", listed_root.pem());
  EXPECT_EQ(named.load_trust_roots().value(), std::vector<Bytes>{listed_root.der()});
  EXPECT_THAT(log.text(), testing::HasSubstr("tls: trusting this user's own roots (Tavrel's trust list); the "
                                             "machine's deployment root file is not read registered=[Tavrel's trust "
                                             "list (1)]"));
}

TEST_F(TrustRootsTest, ABlockThatIsNotBase64FailsTheLoad) {
  const TrustRoots named(use_file(file_root.pem() + "-----BEGIN CERTIFICATE-----\n#\n-----END CERTIFICATE-----\n"));
  EXPECT_EQ(test::outcome(named.load_trust_roots()), "parsing a trust root: the PEM block is not base64");
}

}  // namespace
}  // namespace tavrel::crypto
