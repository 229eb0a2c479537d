#include "common/deployment.hpp"
#include "desktop/portal/pkce.hpp"
#include "desktop/portal/requests.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal {
namespace {

const Session kSession{
    .portal = "https://portal.test:8443", .access_token = "access", .tenant = "acme", .subject = "ann"};
const KeptSignIn kKept{std::nullopt, "https://portal.test", "acme", "ann", "refresh-1", "mem:1"};

using Form = std::vector<NamedText>;

TEST(PortalRequests, EachCallCarriesItsHeadersAndFormInOrder) {
  EXPECT_EQ(
      token_request("https://p", "c0de", "v", ReturnToPort{5123}, std::nullopt),
      (PortalRequest{
          "POST", "https://p/portal/app/token", {}, Form{{"code", "c0de"}, {"code_verifier", "v"}, {"port", "5123"}}}));
  EXPECT_EQ(token_request_with_flags("https://p", "c", "v", ReturnToApp{}, "KEY", false).form,
            (Form{{"code", "c"},
                  {"code_verifier", "v"},
                  {"redirect", "app"},
                  {"device_key", "KEY"},
                  {"proves_requests", "1"},
                  {"keep", "0"}}));
  EXPECT_EQ(token_request_with_flags("https://p", "c", "v", ReturnToApp{}, "KEY", true).form->size(), 5u);
  EXPECT_EQ(refresh_request(kKept, "sig", UnixMs(42)),
            (PortalRequest{"POST",
                           "https://portal.test/portal/app/refresh",
                           {},
                           Form{{"refresh_token", "refresh-1"}, {"proof", "sig"}, {"proof_time", "42"}}}));
  const NamedText bearer{"Authorization", "Bearer access"};
  EXPECT_EQ(renew_request(kSession),
            (PortalRequest{"POST", "https://portal.test:8443/portal/app/renew", {bearer}, {}}));
  EXPECT_EQ(sign_out_request(kSession, true).form, (Form{{"because", "closing"}}));
  EXPECT_EQ(sign_out_request(kSession, false).form, (Form{{"because", "signed_out"}}));
  EXPECT_EQ(hosts_request(kSession), (PortalRequest{"GET", "https://portal.test:8443/portal/hosts", {bearer}, {}}));
}

TEST(PortalRequests, TheDesktopIdStaysOneSegmentOfThePath) {
  const std::string key(64, 'a');
  EXPECT_EQ(connect_request_with_key(kSession, " /\xC3\xA9", key)->url,
            "https://portal.test:8443/portal/connect/%20%2F%C3%A9?client_key=" + key);
  EXPECT_EQ(connect_request_with_key(kSession, "d-1._~", key)->headers,
            (std::vector<NamedText>{{"Authorization", "Bearer access"}, {"Accept", "application/json"}}));
  for (const std::string& not_a_key : {std::string(64, 'A'), std::string("abc"), key + "0"}) {
    EXPECT_EQ(connect_request_with_key(kSession, "d", not_a_key)->url, "https://portal.test:8443/portal/connect/d");
  }
  // Read as an address, "." and ".." would name the connect folder itself or the one above it.
  for (std::string_view id : {".", ".."}) {
    EXPECT_FALSE(connect_request(kSession, id)) << id;
  }
  EXPECT_TRUE(connect_request(kSession, "..."));
}

TEST(PortalRequests, ProofsSignTheLabelMethodTargetTimeAndDigest) {
  const std::string digest = sha256_hex(bytes_of("access"));
  EXPECT_EQ(
      request_proof_text("POST", "https://portal.test:8443/portal/connect/d%20e?client_key=ab", UnixMs(1700), digest),
      std::format("{}\nPOST\n/portal/connect/d%20e?client_key=ab\n1700\n{}", deployment::kRequestProofLabel, digest));
  EXPECT_EQ(request_proof_text("GET", "not an address", UnixMs(1), digest), std::nullopt);
  EXPECT_EQ(refresh_proof_text(kKept, UnixMs(99)),
            std::format("{}\n{}\n99", deployment::kRefreshProofLabel, sha256_hex(bytes_of("refresh-1"))));
  EXPECT_EQ(proof_header_value(UnixMs(1700), "sig"), "1700.sig");
  EXPECT_EQ(sign_in_url("https://p", "ch", "st", ReturnToPort{80}),
            "https://p/portal/app/sign-in?port=80&code_challenge=ch&code_challenge_method=S256&state=st");
}

TEST(BrowserSignInUrl, CarriesATrimmedLoginHintWhosePlusSurvivesTheQuery) {
  const std::string bare = "https://p/portal/app/sign-in?port=80&code_challenge=ch&code_challenge_method=S256&state=st";
  const struct {
    std::optional<std::string_view> hint;
    std::string tail;
  } cases[] = {
      {std::nullopt, ""},
      {"  \t ", ""},
      {" ann+work@example.test ", "&login_hint=ann%2Bwork@example.test"},
      {"a b&c=d/\u00e9", "&login_hint=a%20b%26c%3Dd%2F%C3%A9"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(browser_sign_in_url("https://p", "ch", "st", 80, row.hint), bare + row.tail) << row.tail;
  }
}

TEST(Pkce, FollowsTheS256MethodOfRfc7636) {
  const Pkce pkce = Pkce::from_verifier("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk", "s");
  EXPECT_EQ(pkce.challenge, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  const Pkce fresh = Pkce::create();
  EXPECT_EQ(fresh.verifier.size(), 43u);
  EXPECT_EQ(fresh.challenge.size(), 43u);
  EXPECT_EQ(fresh.state.size(), 43u);
  EXPECT_NE(fresh.verifier, fresh.state);
  // Worked out apart from this code, over the label with its zero byte and the challenge.
  EXPECT_EQ(confirmation_code(pkce.challenge), "806 728");
}

}  // namespace
}  // namespace tavrel::portal
