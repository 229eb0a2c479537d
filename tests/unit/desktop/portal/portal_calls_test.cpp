#include "common/base/encoding.hpp"
#include "common/base/text.hpp"
#include "common/crypto/p256_key.hpp"
#include "common/deployment.hpp"
#include "desktop/portal/device_key.hpp"
#include "desktop/portal/portal_calls.hpp"
#include "unit/desktop/portal/scripted_https.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::portal {
namespace {

using test::answer;
using test::header;
using ScriptedPortal = test::ScriptedHttps;

TEST(PortalCalls, AProofSignsTheTargetThatIsSent) {
  const auto key = device_key::memory_create();
  ASSERT_TRUE(key);
  const Session session{.portal = "https://portal.test:8443", .access_token = "access", .device_key = key->reference};
  const ScriptedPortal portal(answer(200, R"({"vesk_uri":"tavrel://connect/abc"})"));
  const auto outcome = connect(session, "desk top", portal);
  ASSERT_TRUE(outcome);
  ASSERT_EQ(portal.asked.size(), 1u);
  const HttpsRequest& sent = portal.asked[0];
  EXPECT_EQ(sent.host, "portal.test");
  EXPECT_EQ(sent.port, 8443);
  EXPECT_THAT(sent.target, testing::StartsWith("/portal/connect/desk%20top?client_key="));
  EXPECT_EQ(header(sent, "Authorization"), "Bearer access");

  const std::string proof = header(sent, "Tavrel-Proof").value();
  const size_t dot = proof.find('.');
  const std::string time = proof.substr(0, dot);
  const std::string signed_text = std::format("{}\nPOST\n{}\n{}\n{}", deployment::kRequestProofLabel, sent.target, time,
                                              sha256_hex(bytes_of("access")));
  EXPECT_TRUE(crypto::verify_p256(*from_base64url(key->public_key), bytes_of(signed_text),
                                  *from_base64url(proof.substr(dot + 1))));
  // The identity made for this connect travels with the ticket's link, for the viewer.
  const auto& ticket = std::get<TicketLink>(*outcome);
  EXPECT_EQ(ticket.link, "tavrel://connect/abc");
  ASSERT_TRUE(ticket.identity);
  EXPECT_EQ(split(*ticket.identity, ' ').size(), 3u);
  device_key::discard(key->reference);
}

TEST(PortalCalls, NoKeyNoProofAndAKeyThatWillNotSignSendsNothing) {
  const ScriptedPortal portal(answer(200, R"({"hosts":[]})"));
  Session session{.portal = "https://portal.test", .access_token = "a"};
  EXPECT_TRUE(hosts(session, portal));
  EXPECT_EQ(header(portal.asked.at(0), "Tavrel-Proof"), std::nullopt);

  session.device_key = "mem:0";
  EXPECT_EQ(hosts(session, portal).error(), SignInEnd::signed_out());
  EXPECT_EQ(refresh(KeptSignIn{std::nullopt, "https://portal.test", "t", "s", "r", "mem:0"}, portal).error(),
            SignInEnd::signed_out());
  EXPECT_EQ(portal.asked.size(), 1u);
}

TEST(PortalCalls, FailuresBecomeSentences) {
  const Session session{.portal = "https://portal.test", .access_token = "a\nb"};
  const ScriptedPortal down(fail(Error(HttpsStage::Exchange, "connection refused")));
  EXPECT_EQ(renew(Session{.portal = session.portal, .access_token = "a"}, down).error(),
            SignInEnd::because("Could not reach https://portal.test: connection refused"));
  EXPECT_EQ(hosts(session, down).error(),
            SignInEnd::because("Could not make the request: the Authorization header holds a control character"));
  EXPECT_EQ(connect(Session{.portal = "https://portal.test"}, "..", down).error().kind, SignInEnd::Kind::Other);
  EXPECT_EQ(down.asked.size(), 1u);
  EXPECT_EQ(test::outcome(sign_out(Session{.portal = "https://portal.test"}, true, ScriptedPortal(answer(401, "")))),
            "ok");
}

TEST(PortalCalls, AnAnswerLongerThanAnyPortalGivesIsRefused) {
  const Session session{.portal = "https://portal.test", .access_token = "a"};
  const ScriptedPortal huge(HttpsAnswer{200, Bytes(kMostAnswerBytes + 1, ' ')});
  EXPECT_EQ(hosts(session, huge).error(),
            SignInEnd::because(
                std::format("The portal's answer could not be read: it is longer than {} bytes", kMostAnswerBytes)));
  // Only one byte past the cap is ever read.
  EXPECT_EQ(huge.asked.at(0).most_body, kMostAnswerBytes + 1);
}

TEST(PortalCalls, FormsAreEncodedAsBrowsersDo) {
  EXPECT_EQ(form_encode({{"a b", "x+y&z=1/é"}, {"k", ""}}), "a+b=x%2By%26z%3D1%2F%C3%A9&k=");
}

}  // namespace
}  // namespace tavrel::portal
