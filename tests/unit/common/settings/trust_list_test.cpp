#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "common/settings/trust_list.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::settings::trust {
namespace {

using test::outcome;

// The reader does not parse certificates, so any bytes stand for one. Long enough to fill two PEM lines.
const Bytes kDer = to_bytes(bytes_of("a root certificate's DER, which nobody here parses: 0123456789"));
const Bytes kOtherDer = to_bytes(bytes_of("another"));

std::string block(const Bytes& der) {
  return "-----BEGIN CERTIFICATE-----\n" + to_base64(der) + "\n-----END CERTIFICATE-----\n";
}

constexpr std::string_view kHeader =
    "# Tavrel's trusted deployment roots, one certificate per entry.\n"
    "# Tavrel manages this file: add and remove entries in Tavrel (Settings, Deployments)\n"
    "# or with `tavrel --trust <portal>` and `tavrel --untrust <fingerprint>`.\n"
    "# Only the certificates count. These comments, including each SHA-256 line,\n"
    "# are notes for people and are never used to decide anything.\n";

TEST(TrustList, ReadsWhatTheDesktopProgramWrites) {
  const std::string text = std::string(kHeader) +
                           "\n# Source: https://Portal.Example:443/ca.pem\n# Added: 2026-12-08T05:17:10Z\n"
                           "# SHA-256: ab:cd\n" +
                           block(kDer);
  const auto entries = parse_trust_list(text);
  ASSERT_EQ(entries.size(), 1u);
  const TrustEntry& entry = entries[0];
  EXPECT_EQ(entry.source, "https://Portal.Example:443/ca.pem");
  EXPECT_EQ(entry.added, "2026-12-08T05:17:10Z");
  EXPECT_EQ(entry.subject, "");
  EXPECT_EQ(entry.portals, std::vector<std::string>{"https://portal.example"});
  EXPECT_EQ(entry.sha256, fingerprint(kDer));
  const std::string base64 = to_base64(kDer);
  EXPECT_EQ(entry.pem, "-----BEGIN CERTIFICATE-----\n" + base64.substr(0, 64) + "\n" + base64.substr(64) +
                           "\n-----END CERTIFICATE-----\n");
  EXPECT_EQ(trust_list_pem(entries) + trust_list_pem(entries), trust_list_pem({entry, entry}));
}

TEST(TrustList, PortalCommentsReplaceTheOriginOfTheSource) {
  const auto entries = parse_trust_list(
      "# Source: https://from-source.example/ca.pem\n# PORTAL: https://B.example:443/\n"
      "#portal : https://a.example:8443\n# Portal: http://plain.example\n# portal: https://b.example\n" +
      block(kDer));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].portals, (std::vector<std::string>{"https://a.example:8443", "https://b.example"}));
}

TEST(TrustList, CommentsBelongOnlyToTheCertificateRightAfterThem) {
  const std::string text = "# Source: header\n\n" + block(kDer) +                 // an empty line ends a run
                           "# Source: first\n# Source: second\n" + block(kDer) +  // the later one counts
                           "# Source: lost\n-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n" +
                           block(kOtherDer) +
                           "# Source: bad\n-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n" +
                           "no comment\n# no colon\n# Source: kept\n" + block(kOtherDer) + "# Source: \x16\x7f\n" +
                           block(kDer) +  // nothing left once cleaned
                           "# Source: unfinished\n-----BEGIN CERTIFICATE-----\n" + to_base64(kDer) + "\n";
  test::CapturedLog log;
  const auto entries = parse_trust_list(text);
  std::vector<std::string> sources;
  sources.reserve(entries.size());
  for (const TrustEntry& entry : entries) sources.push_back(entry.source);
  EXPECT_EQ(sources, (std::vector<std::string>{"unknown", "second", "unknown", "kept", "unknown"}));
  EXPECT_EQ(log.count("WARN tavrel_client_settings::trust: a certificate in Tavrel's trust list could not be "
                      "decoded; skipping it\n"),
            1u);
  EXPECT_EQ(log.count("WARN"), 1u);
}

TEST(TrustList, LineBreaksAndIndentationDoNotMatter) {
  const std::string plain = "# Source: s\n# Subject: CN=Root\n" + block(kDer);
  std::string windows;
  for (std::string_view line : split_lines(plain)) windows += "  \t" + std::string(line) + "  \r\n";
  EXPECT_EQ(parse_trust_list(windows), parse_trust_list(plain));
  EXPECT_EQ(parse_trust_list(windows).at(0).subject, "CN=Root");
}

TEST(TrustList, NormalisesOnlyBareHttpsOrigins) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"  HTTPS://Portal.Example:443/ ", "https://portal.example"},
      {"https://portal.example:8443", "https://portal.example:8443"},
      {"https://[::1]:443", "https://[::1]"},
      {"http://portal.example", std::nullopt},
      {"https://portal.example/app", std::nullopt},
      {"https://user@portal.example", std::nullopt},
      {"https://portal.example?x", std::nullopt},
      {"https://portal.example#x", std::nullopt},
      {"https://portal\\example", std::nullopt},
      {"https://portal .example", std::nullopt},
      {"https://portal\x7f.example", std::nullopt},
      {"https://portal\xcb.example", std::nullopt},    // not UTF-8
      {"https://portal\uFFFD.example", std::nullopt},  // what cleaning makes of that
      {"https://", std::nullopt},
      {"https://:443", std::nullopt},
      {"https://:8443", std::nullopt},
      {"https://t:443:443", std::nullopt},  // no origin, and not the origin it would become: https://t:443
      {"https://[::1]:8443:443", std::nullopt},
  };
  for (const auto& [text, origin] : cases) EXPECT_EQ(normalise_portal(text), origin) << text;
}

TEST(TrustList, CleansTextsAndFormsFingerprints) {
  EXPECT_EQ(clean_text(" \tCN=a\nb\x1b[31m\xC2\x85z "), "CN=a b [31m z");
  const std::string abc = fingerprint(bytes_of("abc"));
  EXPECT_EQ(abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_THAT(colon_fingerprint(abc), testing::StartsWith("ba:78:16:bf:"));
  EXPECT_EQ(colon_fingerprint(abc).size(), 95u);
  const TrustEntry entry = TrustEntry::create(kDer, "https://p.example/ca.pem\n", "now", "CN=x\r");
  EXPECT_EQ(entry.source, "https://p.example/ca.pem");
  EXPECT_EQ(entry.subject, "CN=x");
  EXPECT_EQ(entry.portals, std::vector<std::string>{"https://p.example"});
  // The portal is read from the source as it is kept, so that the list says the same once written back.
  EXPECT_EQ(TrustEntry::create(kDer, "\x16https://q.example/ca.pem", "", "").portals,
            std::vector<std::string>{"https://q.example"});
}

TEST(TrustList, AListThatCannotBeReadTrustsNothingButAWriterIsTold) {
  test::TempFolder roaming;
  const test::ScopedVariable appdata("APPDATA", path_text(roaming.path()));
  const Path path = roaming / "tavrel" / "trusted-roots.pem";
  EXPECT_EQ(trust_list_path(), path);
  test::CapturedLog log;
  EXPECT_EQ(load_trust_list(), std::vector<TrustEntry>{});
  EXPECT_EQ(outcome(read_trust_list_or_fail(path)), "ok");
  EXPECT_EQ(log.text(), "");

  ASSERT_EQ(outcome(create_folders(path.parent_path())), "ok");
  ASSERT_EQ(outcome(write_file(path, bytes_of("# Source: s\n" + block(kDer)))), "ok");
  EXPECT_EQ(load_trust_list().size(), 1u);

  ASSERT_EQ(outcome(write_file(path, bytes_of("\xFF" + block(kDer)))), "ok");
  EXPECT_EQ(load_trust_list(), std::vector<TrustEntry>{});
  EXPECT_EQ(log.count("WARN tavrel_client_settings::trust: Tavrel's trust list could not be read, so nothing in it "
                      "is trusted this time path="),
            1u);
  EXPECT_FALSE(read_trust_list_or_fail(path));

  ASSERT_EQ(outcome(remove_file(path)), "ok");
  ASSERT_EQ(outcome(create_folders(path / "inside")), "ok");
  EXPECT_FALSE(read_trust_list_or_fail(path));
}

TEST(TrustList, WithoutAppDataThereIsNoList) {
  const test::ScopedVariable appdata("APPDATA", std::nullopt);
  EXPECT_EQ(trust_list_path(), std::nullopt);
  EXPECT_EQ(load_trust_list(), std::vector<TrustEntry>{});
}

}  // namespace
}  // namespace tavrel::settings::trust
