#include "common/base/text.hpp"
#include "common/crypto/digest.hpp"
#include "common/settings/trust_list.hpp"
#include "desktop/trust/root_fetch.hpp"
#include "desktop/trust/trust_command.hpp"
#include "unit/common/crypto/test_certificates.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::trust {
namespace {

// Answers every exchange the same way, and remembers what it was asked.
class ScriptedHttps final : public portal::HttpsClient {
 public:
  explicit ScriptedHttps(Result<portal::HttpsAnswer> answer) : answer_(std::move(answer)) {}

  Result<portal::HttpsAnswer> exchange(const portal::HttpsRequest& request) const override {
    asked = request;
    return answer_;
  }

  mutable std::optional<portal::HttpsRequest> asked;

 private:
  Result<portal::HttpsAnswer> answer_;
};

portal::HttpsAnswer answer(uint16_t status, std::string_view body) { return {status, to_bytes(bytes_of(body))}; }

struct Printed {
  std::string out, err;
  Console console() {
    return {[this](std::string_view line) { out += std::string(line) + "\n"; },
            [this](std::string_view line) { err += std::string(line) + "\n"; }};
  }
};

TEST(RootFetch, FetchesCaPemFromTheTypedHostAlone) {
  struct Case {
    std::string_view typed, expected;
  };
  const Case kCases[] = {
      {"portal.test", "https://portal.test/ca.pem"},
      {"portal.test:8443/some/page?x", "https://portal.test:8443/ca.pem"},
      {"https://PORTAL.test:443", "https://portal.test/ca.pem"},
      {"http://portal.test",
       "Tavrel fetches a deployment's root over HTTPS only, so that the fetch itself is verified. Use an https:// "
       "address."},
      {"https://ann@portal.test", "Leave any user name or password out of the address."},
      {"", "Type the portal's address, like portal.example.com."},
  };
  for (const Case& c : kCases) {
    const auto address = root_address(c.typed);
    EXPECT_EQ(address ? *address : address.error().message(), c.expected) << c.typed;
  }
}

TEST(RootFetch, RefusesWhatIsNotTheRootItself) {
  const auto fetched = [](Result<portal::HttpsAnswer> given) {
    auto result = fetch_root("portal.test:8443", ScriptedHttps(std::move(given)));
    return result ? "fetched" : result.error().message();
  };
  EXPECT_EQ(fetched(answer(301, "")),
            "https://portal.test:8443/ca.pem answered with a redirect (301 Moved Permanently). Tavrel does not follow "
            "it, because the address you typed is the one being trusted.");
  EXPECT_EQ(fetched(answer(404, "")),
            "https://portal.test:8443/ca.pem answered 404 Not Found. Is this the portal's address?");
  EXPECT_EQ(fetched(answer(200, std::string(kMostRootBytes + 1, 'a'))),
            "https://portal.test:8443/ca.pem is too large to be a certificate.");
  EXPECT_EQ(fetched(answer(200, std::string(kMostRootBytes, 'a'))), "There is no certificate in it.");
  EXPECT_EQ(fetched(answer(200, "\xFF")), "https://portal.test:8443/ca.pem is not a certificate file.");
  EXPECT_EQ(fetched(fail(Error(portal::HttpsStage::Exchange, "refused"))),
            "Could not fetch https://portal.test:8443/ca.pem: refused");

  const ScriptedHttps https(answer(404, ""));
  (void)fetch_root("portal.test:8443", https);
  EXPECT_EQ(https.asked->host, "portal.test");
  EXPECT_EQ(https.asked->port, 8443);
  EXPECT_EQ(https.asked->target, "/ca.pem");
  EXPECT_EQ(https.asked->most_body, kMostRootBytes + 1);
}

class TrustCommand : public testing::Test {
 protected:
  int run(std::vector<std::string> arguments, const portal::HttpsClient& https) {
    printed = {};
    return run_trust_command(arguments, https, printed.console()).value_or(-1);
  }
  int run(std::vector<std::string> arguments) { return run(std::move(arguments), ScriptedHttps(answer(500, ""))); }

  test::TempFolder folder;
  test::ScopedVariable appdata{"APPDATA", path_text(folder.path())};
  Printed printed;
};

TEST_F(TrustCommand, TrustsListsAndUntrustsARoot) {
  const test::TestAuthority root =
      test::TestAuthority::root({.name = "Portal Root", .ca = true, .not_before = 0, .not_after = 4'000'000'000});
  const ScriptedHttps https(answer(200, root.pem()));
  const std::string fingerprint = settings::trust::colon_fingerprint(crypto::sha256(root.der()));

  EXPECT_EQ(run({"--trust", "portal.test"}, https), 0);
  EXPECT_EQ(printed.out, "From https://portal.test/ca.pem:\n  CN=Portal Root\n  SHA-256 " + fingerprint +
                             "\n  valid until 2096-10-02T07:06:40Z\n"
                             "Tavrel now trusts it. New sessions will verify that deployment's relays against it.\n");
  EXPECT_EQ(run({"--trust", "portal.test"}, https), 0);
  EXPECT_THAT(printed.out, testing::EndsWith("\nTavrel already trusted it.\n"));

  EXPECT_EQ(run({"--trusted"}), 0);
  EXPECT_THAT(printed.out,
              testing::HasSubstr("\n\nportal.test\n  CN=Portal Root\n  SHA-256 " + fingerprint + "\n  added "));

  EXPECT_EQ(run({"--untrust", fingerprint.substr(0, 11)}), 0);
  EXPECT_EQ(printed.out, "Tavrel no longer trusts portal.test (CN=Portal Root).\n");
  EXPECT_EQ(run({"--untrust", fingerprint.substr(0, 11)}), 1);
  EXPECT_EQ(printed.err, "Nothing in Tavrel's trust list has that fingerprint.\n");
  EXPECT_EQ(run({"--trusted"}), 0);
  EXPECT_THAT(printed.out,
              testing::EndsWith("trusted-roots.pem\nNothing is trusted yet. Add a deployment with: tavrel --trust "
                                "<portal address>\n"));
}

TEST_F(TrustCommand, UsageErrorsAndFailuresHaveTheirCodes) {
  const std::string usage = "usage: tavrel --trust <portal address>   or   tavrel --trust-file <root.pem>\n";
  EXPECT_EQ(run({"--trust"}), 2);
  EXPECT_EQ(printed.err, usage);
  EXPECT_EQ(run({"--trust-file"}), 2);
  EXPECT_EQ(printed.err, usage);
  EXPECT_EQ(run({"--untrust"}), 2);
  EXPECT_EQ(printed.err, "usage: tavrel --untrust <fingerprint, or at least its first 8 hex characters>\n");
  EXPECT_EQ(run({"--untrust", "abc"}), 1);
  EXPECT_EQ(printed.err, "give at least 8 hex characters of the fingerprint\n");
  EXPECT_EQ(run({"--trust", "http://portal.test"}), 1);
  EXPECT_THAT(printed.err, testing::StartsWith("Tavrel fetches a deployment's root over HTTPS only"));
  EXPECT_EQ(run({"--trust-file", path_text(folder / "missing.pem")}), 1);
  EXPECT_THAT(printed.err, testing::StartsWith("Could not read "));
  EXPECT_EQ(run({"--trust-file", path_text(folder / "missing.pem"), "more"}), 1);
  EXPECT_FALSE(
      run_trust_command(std::vector<std::string>{"--trusts"}, ScriptedHttps(answer(500, "")), printed.console()));
  EXPECT_FALSE(run_trust_command(std::vector<std::string>{"ticket.tavrel", "--trust"}, ScriptedHttps(answer(500, "")),
                                 printed.console()));
}

TEST_F(TrustCommand, ARootFileWithOtherBlocksStillGivesItsCertificate) {
  const test::TestAuthority root =
      test::TestAuthority::root({.name = "File Root", .ca = true, .not_before = 0, .not_after = 4'000'000'000});
  const Path file = folder / "root.pem";
  ASSERT_TRUE(write_file(file, bytes_of("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n" + root.pem())));
  EXPECT_EQ(run({"--trust-file", path_text(file)}), 0) << printed.err;
  const auto entries = settings::trust::load_trust_list();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].source, path_text(file));
  EXPECT_TRUE(entries[0].portals.empty());
}

}  // namespace
}  // namespace tavrel::trust
