#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "desktop/trust/trust_list_writer.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::trust {
namespace {

using test::outcome;

// The list does not parse certificates, so any bytes stand for one.
const Bytes kRoot = to_bytes(bytes_of("root one"));
const Bytes kOther = to_bytes(bytes_of("root two"));

TrustEntry entry(const Bytes& der, std::string_view source) {
  return TrustEntry::create(der, source, "2026-12-08T05:17:10Z", "CN=Root\nline two");
}

std::string read(const Path& path) { return read_text_file(path).value(); }

TEST(TrustListWriter, WritesTheLayoutThatReadsBackToTheSameEntries) {
  const TrustEntry root = entry(kRoot, "https://a.test/ca.pem");
  TrustEntry bare = TrustEntry::create(kOther, "C:\\roots\\root.pem", "", "");
  const std::string text = render({root, bare});
  EXPECT_EQ(text,
            "# Tavrel's trusted deployment roots, one certificate per entry.\n"
            "# Tavrel manages this file: add and remove entries in Tavrel (Settings, Deployments)\n"
            "# or with `tavrel --trust <portal>` and `tavrel --untrust <fingerprint>`.\n"
            "# Only the certificates count. These comments, including each SHA-256 line,\n"
            "# are notes for people and are never used to decide anything.\n"
            "\n# Source: https://a.test/ca.pem\n# Added: 2026-12-08T05:17:10Z\n# Subject: CN=Root line two\n"
            "# Portal: https://a.test\n# SHA-256: " +
                settings::trust::colon_fingerprint(root.sha256) + "\n" + root.pem +
                "\n# Source: C:\\roots\\root.pem\n# SHA-256: " + settings::trust::colon_fingerprint(bare.sha256) +
                "\n" + bare.pem);
  EXPECT_EQ(settings::trust::parse_trust_list(text), (std::vector<TrustEntry>{root, bare}));
  EXPECT_EQ(render({}).find("\n\n"), std::string::npos);
}

TEST(TrustListWriter, ARootAddedTwiceIsListedOnceWithItsPortalsMerged) {
  const test::TempFolder folder;
  const Path path = folder / "tavrel" / "trusted-roots.pem";
  EXPECT_EQ(write_locked(path, entry(kRoot, "https://b.test/ca.pem")), false);
  const std::string once = read(path);
  EXPECT_EQ(write_locked(path, entry(kRoot, "https://b.test/ca.pem")), true);
  EXPECT_EQ(read(path), once);  // nothing new, nothing written
  EXPECT_EQ(write_locked(path, entry(kRoot, "https://a.test/ca.pem")), true);
  const auto entries = settings::trust::read_trust_list(path);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].portals, (std::vector<std::string>{"https://a.test", "https://b.test"}));
  EXPECT_FALSE(path_exists(folder / "tavrel" / "trusted-roots.pem.lock"));
}

TEST(TrustListWriter, RemovesOnlyARootThePrefixNamesAlone) {
  const test::TempFolder folder;
  const Path path = folder / "trusted-roots.pem";
  const TrustEntry root = entry(kRoot, "https://a.test/ca.pem");
  const TrustEntry other = entry(kOther, "https://b.test/ca.pem");
  ASSERT_TRUE(write_locked(path, root) && write_locked(path, other));

  EXPECT_EQ(outcome(remove_by_prefix(path, root.sha256.substr(0, 7))),
            "give at least 8 hex characters of the fingerprint");
  EXPECT_EQ(remove_by_prefix(path, "00000000").value(), std::nullopt);
  const std::string shouted = ascii_upper(settings::trust::colon_fingerprint(root.sha256.substr(0, 12)));
  EXPECT_EQ(remove_by_prefix(path, shouted).value(), root);
  EXPECT_EQ(settings::trust::read_trust_list(path), std::vector<TrustEntry>{other});
}

TEST(TrustListWriter, AListThatCannotBeReadIsNeverWrittenOver) {
  const test::TempFolder folder;
  const Path path = folder / "trusted-roots.pem";
  ASSERT_TRUE(write_file(path, bytes_of("\xFF not text")));
  EXPECT_FALSE(write_locked(path, entry(kRoot, "https://a.test/ca.pem")));
  EXPECT_FALSE(remove_by_prefix(path, "0123456789"));
  EXPECT_EQ(read_file(path).value(), to_bytes(bytes_of("\xFF not text")));
}

TEST(PortalMatch, TheIssuerMustBeAPortalOfTheSigningRoots) {
  struct Case {
    std::vector<std::string> signers;
    std::optional<std::string> issuer;
    std::vector<std::string> signed_in;
    PortalVerdict expected;
  };
  const std::vector<std::string> ab{"https://b.test", "https://a.test", "https://a.test"};
  const Case kCases[] = {
      {ab, std::nullopt, {"https://b.test"}, SignedIn{}},
      {ab, std::nullopt, {}, NotSignedIn{{"https://a.test", "https://b.test"}}},
      {{}, std::nullopt, {"https://a.test"}, NotSignedIn{}},
      {ab, "HTTPS://A.test:443/", {"https://a.test"}, SignedIn{}},
      {ab, "https://a.test", {"https://b.test"}, NotSignedIn{{"https://a.test"}}},
      {ab, "https://c.test", {"https://c.test"}, Mismatch{"https://c.test", {"https://a.test", "https://b.test"}}},
      {ab, " not\ta portal ", {}, Mismatch{"not a portal", {"https://a.test", "https://b.test"}}},
      {{}, "https://a.test", {"https://a.test"}, NotSignedIn{}},
  };
  for (const Case& c : kCases) EXPECT_EQ(match_portals(c.signers, c.issuer, c.signed_in), c.expected);
}

}  // namespace
}  // namespace tavrel::trust
