#include <gmock/gmock.h>

#include "redirect/webauthn/request.hpp"

namespace tavrel::webauthn {
namespace {

// A challenge of 16 zero bytes, in base64url.
constexpr std::string_view kChallenge = "AAAAAAAAAAAAAAAAAAAAAA";

std::string get_options(std::string_view origin, std::string_view more = "") {
  return std::format(R"({{"challenge":"{}"{},"extensions":{{"remoteDesktopClientOverride":{{"origin":"{}"}}}}}})",
                     kChallenge, more, origin);
}

std::string create_options(std::string_view more, std::string_view user = R"("id":"AQ","name":"ana")") {
  return std::format(R"({{"rp":{{"id":"bank.example","name":"Bank"}},"user":{{{}}},"challenge":"{}"{},)"
                     R"("extensions":{{"remoteDesktopClientOverride":{{"origin":"https://www.bank.example"}}}}}})",
                     user, kChallenge, more);
}

DomError refusal(CallKind kind, std::string_view text) {
  auto parsed = parse(kind, text);
  EXPECT_FALSE(parsed) << text;
  return parsed ? DomError{} : parsed.error();
}

GetRequest get(std::string_view text) {
  auto parsed = parse(CallKind::Get, text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().message);
  return parsed ? std::get<GetRequest>(*parsed) : GetRequest{};
}

CreateRequest create(std::string_view text) {
  auto parsed = parse(CallKind::Create, text);
  EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().message);
  return parsed ? std::get<CreateRequest>(*parsed) : CreateRequest{};
}

TEST(RequestOrigin, TakesWhatABrowserWritesAndFindsTheHost) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://Www.Bank.Example:8443", "www.bank.example"},
      {"http://localhost:3000", "localhost"},
      {"http://app.localhost", "app.localhost"},
      {"https://[::1]:443", "::1"},
      {"https://[2001:db8::7]", "2001:db8::7"},
      {"https://bank.example:0", "bank.example"},
  };
  for (const auto& [origin, host] : cases) {
    const auto page = page_origin(ClientOverride{std::string(origin)});
    ASSERT_TRUE(page) << origin << ": " << page.error().message;
    EXPECT_EQ(page->host, host) << origin;
    EXPECT_EQ(page->origin, origin);
  }
}

TEST(RequestOrigin, RefusesWhatNoBrowserWrites) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "the page's origin is not one a browser writes"},
      {"https://bank.example?x", "the page's origin is not one a browser writes"},
      {"bank.example", "the page's origin has no scheme"},
      {"https://", "the page's origin is not scheme and host"},
      {"https://bank.example/", "the page's origin is not scheme and host"},
      {"https://[::1", "the page's origin is not scheme and host"},
      {"https://[bank.example]other.example", "the page's origin is not scheme and host"},
      {"https://[bank.example]", "the page's origin is not scheme and host"},
      {"https://[1:2:3:4:5:6:7:8:9]", "the page's origin is not scheme and host"},
      {"https://[::1]:", "the page's origin has a port that is not a number"},
      {"https://[::1]:44x", "the page's origin has a port that is not a number"},
      {"https://bank.example:", "the page's origin has a port that is not a number"},
      {"https://bank.example:123456", "the page's origin has a port that is not a number"},
      {"https://:443", "the page's origin has no host"},
      {"https://[]", "the page's origin has no host"},
      {"HTTPS://bank.example", "WebAuthn needs an https page"},
      {"http://127.0.0.1", "WebAuthn needs an https page"},
      {"http://bank.example", "WebAuthn needs an https page"},
  };
  for (const auto& [origin, why] : cases) {
    const auto page = page_origin(ClientOverride{std::string(origin)});
    ASSERT_FALSE(page) << origin;
    EXPECT_EQ(page.error(), (DomError{"SecurityError", std::string(why)})) << origin;
  }
}

TEST(RequestRpId, AcceptsTheHostOrADomainAboveIt) {
  struct Case {
    std::optional<std::string> rp_id;
    std::string_view host;
    std::string_view result;  // the RP id, or the refusal's text
  };
  const Case cases[] = {
      {std::nullopt, "www.bank.example", "www.bank.example"},
      {"BANK.Example", "www.bank.example", "bank.example"},
      {"ank.example", "www.bank.example", "the RP id ank.example is not www.bank.example or a domain above it"},
      {"example", "www.bank.example", "the RP id example is a single label"},
      {"other.example", "www.bank.example", "the RP id other.example is not www.bank.example or a domain above it"},
      {std::nullopt, "::1", "::1"},
      {"localhost", "::1", "the RP id localhost is not the page's address ::1"},
      {"0.1", "10.0.0.1", "the RP id 0.1 is not the page's address 10.0.0.1"},
      {"", "bank.example", "the RP id is empty or too long"},
      {std::string(254, 'a'), "bank.example", "the RP id is empty or too long"},
      // A domain above the page that no one site holds, as a browser refuses it; a page on it may still name it.
      {"co.uk", "evil.co.uk", "the RP id co.uk is a public suffix"},
      {"github.io", "www.evil.github.io", "the RP id github.io is a public suffix"},
      {"uk", "evil.co.uk", "the RP id uk is a single label"},
      {"evil.co.uk", "www.evil.co.uk", "evil.co.uk"},
      {"evil.github.io", "a.evil.github.io", "evil.github.io"},
      {"github.io", "github.io", "github.io"},
      {"co.ukx", "a.co.ukx", "co.ukx"},
  };
  for (const auto& [rp_id, host, result] : cases) {
    const auto checked = check_rp_id(rp_id, host);
    EXPECT_EQ(checked ? *checked : checked.error().message, result) << rp_id.value_or("(none)") << " on " << host;
  }
}

TEST(RequestParse, ReadsASignInWithItsDefaultsAndLimits) {
  const GetRequest plain = get(get_options("https://bank.example"));
  EXPECT_EQ(plain.rp_id, "bank.example");
  EXPECT_EQ(plain.challenge, Bytes(16, 0));
  EXPECT_EQ(plain.timeout_ms, 300'000u);
  EXPECT_EQ(plain.user_verification, Requirement::Preferred);
  EXPECT_TRUE(plain.allow_credentials.empty());

  const std::pair<std::string_view, uint32_t> timeouts[] = {{R"(,"timeout":0)", 10'000},
                                                            {R"(,"timeout":700000)", 600'000},
                                                            {R"(,"timeout":null)", 300'000},
                                                            {R"(,"timeout":45000)", 45'000}};
  for (const auto& [member, limit] : timeouts)
    EXPECT_EQ(get(get_options("https://a.example", member)).timeout_ms, limit);

  // Members that the records do not list are skipped, and kind get ignores a registration's members.
  const GetRequest skipping = get(get_options(
      "https://a.example", R"(,"hints":["security-key"],"rp":{"id":5},"userVerification":"required",)"
                           R"("allowCredentials":[{"type":"public-key","id":"AQI="},{"type":"other","id":"!"}])"));
  EXPECT_EQ(skipping.user_verification, Requirement::Required);
  EXPECT_EQ(skipping.allow_credentials, (std::vector<Bytes>{{1, 2}}));
}

TEST(RequestParse, RefusesInTheOrderOfItsChecks) {
  const std::string largest =
      get_options("https://a.example") + std::string(65536 - get_options("https://a.example").size(), ' ');
  EXPECT_TRUE(parse(CallKind::Get, largest));
  EXPECT_EQ(refusal(CallKind::Get, largest + " ").message, "the request is larger than any page sends");

  const std::pair<std::string, DomError> cases[] = {
      {get_options("https://a.example", R"(,"timeout":-1)"), {"NotAllowedError", ""}},
      {get_options("https://a.example", R"(,"timeout":5000.5)"), {"NotAllowedError", ""}},
      {get_options("https://a.example", R"(,"challenge":"AAAA")"), {"NotAllowedError", "duplicate field `challenge`"}},
      {R"({"challenge":"AAAAAAAAAAAAAAAAAAAAAA"})",
       {"NotAllowedError",
        "the request names no page (no remoteDesktopClientOverride): not from a forwarding browser"}},
      {get_options("https://a.example").replace(1, 36, R"("challenge":"AAAAAAAAAAAAAAAAAAAA")"),
       {"NotAllowedError", "the challenge must be 16 to 1024 bytes"}},
      {get_options("https://a.example").replace(1, 36, R"("challenge":"AAAAAAAAAAAAAAAAAAAAA+")"),
       {"TypeError", "challenge is not base64url"}},
      {get_options("https://a.example", R"(,"allowCredentials":[{"type":"public-key","id":""}])"),
       {"NotAllowedError", "allowCredentials holds a credential id of a size no authenticator makes"}},
      {get_options("https://a.example", R"(,"allowCredentials":[{"type":"public-key","id":"A"}])"),
       {"TypeError", "allowCredentials is not base64url"}},
  };
  for (const auto& [text, expected] : cases) {
    const DomError error = refusal(CallKind::Get, text);
    EXPECT_EQ(error.name, expected.name) << text;
    EXPECT_THAT(error.message, testing::HasSubstr(expected.message)) << text;
  }
  EXPECT_THAT(refusal(CallKind::Get, get_options("https://a.example", R"(,"timeout":-1)")).message,
              testing::StartsWith("the request could not be read: "));
}

TEST(RequestParse, ReadsARegistration) {
  const CreateRequest request = create(create_options(
      R"(,"pubKeyCredParams":[{"type":"public-key","alg":-7},{"type":"x","alg":-8},{"type":"public-key","alg":-7},)"
      R"({"type":"public-key","alg":-257}],"attestation":"enterprise",)"
      R"("authenticatorSelection":{"residentKey":"maybe","requireResidentKey":true,)"
      R"("authenticatorAttachment":"cross-platform","userVerification":"discouraged"})"));
  EXPECT_EQ(request.rp_id, "bank.example");
  EXPECT_EQ(request.rp_name, "Bank");
  EXPECT_EQ(request.user_id, Bytes{1});
  EXPECT_EQ(request.algorithms, (std::vector<int64_t>{-7, -257}));
  EXPECT_TRUE(request.attestation);
  EXPECT_EQ(request.resident_key, Requirement::Required);
  EXPECT_EQ(request.attachment, Attachment::CrossPlatform);
  EXPECT_EQ(request.user_verification, Requirement::Discouraged);

  const CreateRequest defaults = create(create_options("", R"("id":"AQ")"));
  EXPECT_EQ(defaults.algorithms, (std::vector<int64_t>{-7, -257}));
  EXPECT_EQ(defaults.resident_key, Requirement::Discouraged);
  EXPECT_FALSE(defaults.attestation);
  EXPECT_EQ(defaults.user_name, "");
}

TEST(RequestParse, RefusesARegistrationsBadMembers) {
  std::string many = R"(,"excludeCredentials":[)";
  for (int i = 0; i < 65; ++i)
    many += std::format(R"({}{{"type":"{}","id":"AQ"}})", i ? "," : "", i ? "other" : "public-key");
  many += "]";
  const std::pair<std::string, DomError> cases[] = {
      {create_options("", R"("id":"")"), {"TypeError", "user.id must be 1 to 64 bytes"}},
      {create_options("", R"("id":"A")"), {"TypeError", "user.id is not base64url"}},
      {create_options(R"(,"pubKeyCredParams":[{"type":"x","alg":-7}])"),
       {"NotSupportedError", "no public-key algorithm was offered"}},
      {create_options("", R"("id":"AQ","name":"a\u0085b")"),
       {"TypeError", "user.name is longer than 256 bytes or holds control characters"}},
      {create_options("", std::format(R"("id":"AQ","displayName":"{}")", std::string(257, 'x'))),
       {"TypeError", "user.displayName is longer than 256 bytes or holds control characters"}},
      {create_options(many), {"NotAllowedError", "excludeCredentials names more credentials than any account holds"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(refusal(CallKind::Create, text), expected) << text;
}

TEST(PageBase64url, DropsPaddingAndRefusesStrayBits) {
  for (std::string_view text : {"AA", "AA==", "AA==="}) EXPECT_EQ(decode_page_base64url(text), Bytes{0}) << text;
  for (std::string_view text : {"A", "AB", "A+", "A/", "A=A", "A A"}) EXPECT_FALSE(decode_page_base64url(text)) << text;
}

}  // namespace
}  // namespace tavrel::webauthn
