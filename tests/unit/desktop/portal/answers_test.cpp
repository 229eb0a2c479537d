#include "desktop/portal/answers.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal {
namespace {

PortalAnswer answer(uint16_t status, std::string_view body) { return {status, to_bytes(bytes_of(body))}; }

std::string end_of(const auto& result) {
  if (result) return "ok";
  return std::string(name_of(result.error().kind)) + (result.error().other.empty() ? "" : ": " + result.error().other);
}

constexpr std::string_view kToken =
    R"({"access_token":"new","tenant":"t","subject":"s","expires_at_unix_ms":9,"expires_in":60,"sign_in_ends_in":3600)";

const Session kOld{.portal = "https://p",
                   .access_token = "old",
                   .tenant = "t",
                   .subject = "s",
                   .refresh_token = "r-old",
                   .device_key = "soft:k"};

TEST(PortalAnswers, EachReaderMapsStatusesItsOwnWay) {
  struct Case {
    uint16_t status;
    std::string_view body;
    std::string_view renew, sign_in, hosts, connect;
  };
  const Case kCases[] = {
      {401, R"({"error":"network_changed"})", "NetworkChanged", "Other: The portal answered 401 Unauthorized.",
       "NetworkChanged", "NetworkChanged"},
      {401, R"({"error":"invalid_proof"})", "ProofRefused", "Other: The portal answered 401 Unauthorized.",
       "ProofRefused", "ProofRefused"},
      {400, R"({"error":"x","error_description":"Nope.","description":"no"})", "SignedOut", "Other: Nope.",
       "Other: Nope.", "Other: Nope."},
      {403, "<html>", "Other: The portal answered 403 Forbidden.", "Other: The portal answered 403 Forbidden.",
       "Other: The portal answered 403 Forbidden.", "Other: The portal answered 403 Forbidden."},
      {302, "", "Other: The portal answered 302 <unknown status code>.",
       "Other: The portal answered 302 <unknown status code>.", "Other: The portal answered 302 <unknown status code>.",
       "Other: The portal answered 302 <unknown status code>."},
      {418, R"({"description":"Teapot."})", "Other: Teapot.", "Other: Teapot.", "Other: Teapot.", "Other: Teapot."},
      // A blank text is no text: the next one speaks, else the status.
      {409, R"({"description":""})", "Other: The portal answered 409 Conflict.",
       "Other: The portal answered 409 Conflict.", "Other: The portal answered 409 Conflict.",
       "Other: The portal answered 409 Conflict."},
      {422, R"({"error_description":" ","description":"Too long."})", "Other: Too long.", "Other: Too long.",
       "Other: Too long.", "Other: Too long."},
      {200, "{", "Other: The portal's answer could not be read: EOF while parsing an object at line 1 column 1",
       "Other: The portal's answer could not be read: EOF while parsing an object at line 1 column 1",
       "Other: The portal's answer could not be read: EOF while parsing an object at line 1 column 1",
       "Other: The portal's answer could not be read: EOF while parsing an object at line 1 column 1"},
  };
  for (const Case& c : kCases) {
    const PortalAnswer given = answer(c.status, c.body);
    EXPECT_EQ(end_of(read_token_answer(kOld, given, UnixMs(0))), c.renew) << c.status << c.body;
    EXPECT_EQ(end_of(read_token_answer_for_sign_in("https://p", given, UnixMs(0))), c.sign_in) << c.status << c.body;
    EXPECT_EQ(end_of(read_hosts_answer(given)), c.hosts) << c.status << c.body;
    EXPECT_EQ(end_of(read_connect_answer(given)), c.connect) << c.status << c.body;
  }
  const KeptSignIn kept{std::nullopt, "https://p", "t", "s", "r", "mem:1"};
  EXPECT_EQ(end_of(read_refresh_answer(kept, answer(400, R"({"error":"invalid_proof"})"), UnixMs(0))), "SignedOut");

  // A success that carries no access token is no sign-in.
  const PortalAnswer tokenless =
      answer(200, R"({"access_token":"","tenant":"t","subject":"s","expires_at_unix_ms":0})");
  constexpr std::string_view kNoToken = "Other: The portal's answer could not be read: it holds no access token";
  EXPECT_EQ(end_of(read_token_answer(kOld, tokenless, UnixMs(0))), kNoToken);
  EXPECT_EQ(end_of(read_token_answer_for_sign_in("https://p", tokenless, UnixMs(0))), kNoToken);
  EXPECT_EQ(end_of(read_refresh_answer(kept, tokenless, UnixMs(0))), kNoToken);
  EXPECT_EQ(end_of(read_refresh_answer(kept, answer(503, ""), UnixMs(0))),
            "Other: The portal answered 503 Service Unavailable.");
}

TEST(PortalAnswers, ARenewCarriesOverWhatTheAnswerLeavesOut) {
  const auto renewed = read_token_answer(kOld, answer(200, std::string(kToken) + "}"), UnixMs(1000));
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->access_token, "new");
  EXPECT_EQ(renewed->refresh_token, "r-old");
  EXPECT_EQ(renewed->device_key, "soft:k");
  EXPECT_EQ(renewed->expires_at_unix_ms, UnixMs(61'000));  // expires_in decides over expires_at_unix_ms
  EXPECT_EQ(renewed->sign_in_ends_at_unix_ms, UnixMs(3'601'000));
  EXPECT_EQ(renewed->obtained_at_unix_ms, UnixMs(1000));

  EXPECT_EQ(read_token_answer(kOld, answer(200, std::string(kToken) + R"(,"refresh_token":"r-new"})"), UnixMs(0))
                ->refresh_token,
            "r-new");
  EXPECT_EQ(read_token_answer(
                kOld, answer(200, std::string(kToken) + R"(,"refresh_token":"r-new","keep_sign_in":false})"), UnixMs(0))
                ->refresh_token,
            std::nullopt);
  const auto signed_in = read_token_answer_for_sign_in(
      "https://p", answer(200, std::string(kToken) + R"(,"refresh_token":""})"), UnixMs(0));
  EXPECT_EQ(signed_in->refresh_token, std::nullopt);
  EXPECT_EQ(signed_in->device_key, std::nullopt);

  const KeptSignIn kept{std::nullopt, "https://kept", "t", "s", "r", "tpm:k"};
  const auto refreshed = read_refresh_answer(kept, answer(200, std::string(kToken) + "}"), UnixMs(0));
  EXPECT_EQ(refreshed->portal, "https://kept");
  EXPECT_EQ(refreshed->device_key, "tpm:k");
}

TEST(PortalAnswers, ConnectPrefersTheTicketAndSignOutTakesAnEndedSession) {
  EXPECT_EQ(read_connect_answer(answer(200, R"({"dcv_uri":"dcv://d","vesk_uri":"tavrel://connect/x"})")),
            (ConnectOutcome{TicketLink{"tavrel://connect/x"}}));
  EXPECT_EQ(read_connect_answer(answer(200, R"({"dcv_uri":"dcv://d"})")), (ConnectOutcome{DcvLink{"dcv://d"}}));
  EXPECT_EQ(end_of(read_connect_answer(answer(200, "{}"))), "Other: The portal answered with nothing to open.");
  EXPECT_TRUE(read_sign_out_answer(answer(401, "")));
  EXPECT_TRUE(read_sign_out_answer(answer(204, "")));
  EXPECT_EQ(test::outcome(read_sign_out_answer(answer(400, ""))), "The portal answered 400 Bad Request.");
}

TEST(SignInEnd, TextsForThePerson) {
  EXPECT_EQ(SignInEnd::signed_out().text(), "Your sign-in has ended. Sign in again.");
  EXPECT_EQ((SignInEnd{SignInEnd::Kind::NetworkChanged, {}}).text(),
            "The portal refused your sign-in from another network address. Sign in again.");
  EXPECT_EQ((SignInEnd{SignInEnd::Kind::ProofRefused, {}}).text(),
            "The portal could not confirm this computer's sign-in. Check this computer's clock, then sign in again.");
  EXPECT_EQ(SignInEnd::because("Own words.").text(), "Own words.");
}

}  // namespace
}  // namespace tavrel::portal
