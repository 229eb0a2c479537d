#include "common/base/encoding.hpp"
#include "common/base/time.hpp"
#include "common/deployment.hpp"
#include "common/ticket/verification.hpp"
#include "unit/common/crypto/test_certificates.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::ticket {
namespace {

using Kind = TicketCheckError::Kind;
using test::CertificateSpec;
using test::TestAuthority;

constexpr int64_t kNow = test::kNow;
constexpr uint64_t kNowMs = kNow * 1000ULL;
const std::string kPurpose(deployment::kTicketSigningPurpose);

// Valid at kNow and by the system clock alike.
CertificateSpec spec(std::string name, bool ca, std::vector<std::string> purposes = {kPurpose}) {
  return {
      .name = std::move(name), .ca = ca, .purposes = std::move(purposes), .not_before = 0, .not_after = 4'000'000'000};
}

std::string descriptor_json(uint64_t expires_at_unix_ms, std::string_view more = "") {
  return std::format(R"({{"session":"s-1","host":"h:1","desktop":"d","media_token":"m","via_relay":false,)"
                     R"("expires_at_unix_ms":{}{}}})",
                     expires_at_unix_ms, more);
}

class TicketVerification : public testing::Test {
 protected:
  TestAuthority root = TestAuthority::root(spec("deployment root", true, {}));
  TestAuthority intermediate = root.issue(spec("deployment intermediate", true));
  TestAuthority signer = intermediate.issue(spec("ticket signer", false));
  std::vector<Bytes> roots = {root.der()};

  SignedTicket sign(std::string_view payload, const TestAuthority& by, std::vector<const TestAuthority*> chain) {
    SignedTicket ticket{1,
                        to_base64url(bytes_of(payload)),
                        "ES256",
                        to_base64url(by.sign(ticket_signing_input(bytes_of(payload)))),
                        {}};
    for (const TestAuthority* certificate : chain) ticket.chain.push_back(to_base64(certificate->der()));
    return ticket;
  }

  SignedTicket good(std::string_view payload) { return sign(payload, signer, {&signer, &intermediate}); }
  SignedTicket good(uint64_t expires_at_unix_ms = kNowMs + 60'000) { return good(descriptor_json(expires_at_unix_ms)); }

  std::string outcome(const SignedTicket& ticket, int64_t now = kNow) {
    const auto verified = verify_signed_ticket(ticket, roots, now);
    return verified ? "ok" : verified.error().text();
  }
};

TEST_F(TicketVerification, AcceptsWhatTheDeploymentSigned) {
  const auto verified =
      verify_signed_ticket(good(descriptor_json(kNowMs, R"(,"clipboard":"Both","issuer":"portal-1")")), roots, kNow);
  ASSERT_TRUE(verified) << verified.error().text();
  EXPECT_EQ(verified->descriptor.session, "s-1");
  EXPECT_EQ(verified->clipboard, ClipboardDirection::Both);
  EXPECT_EQ(verified->issuer, "portal-1");

  // The root may come along, and intermediates in any order.
  const TestAuthority lower = intermediate.issue(spec("lower", true));
  const TestAuthority deep = lower.issue(spec("deep signer", false));
  EXPECT_EQ(outcome(sign(descriptor_json(kNowMs), deep, {&deep, &root, &intermediate, &lower})), "ok");
}

TEST_F(TicketVerification, ChecksInOrderAndReportsTheFirstFault) {
  SignedTicket all_wrong{1, "a=", "es256", "b=", {}};
  EXPECT_EQ(outcome(all_wrong),
            "That ticket is signed with an algorithm (es256) this copy of Tavrel does not accept. Update Tavrel.");
  all_wrong.alg = "ES256\n2026-01-01T00:00:00Z  INFO forged";
  EXPECT_THAT(outcome(all_wrong), testing::HasSubstr("(ES256\\n2026-01-01T00:00:00Z  INFO forged)"));

  const std::string payload = descriptor_json(kNowMs);
  const auto damaged = [&](auto change) {
    SignedTicket ticket = good(payload);
    change(ticket);
    return outcome(ticket);
  };
  const std::string padded = to_base64(bytes_of(payload));
  EXPECT_EQ(damaged([&](SignedTicket& t) { t.payload = padded; }),
            "That ticket's payload is damaged. Connect again from the portal.");
  EXPECT_EQ(damaged([](SignedTicket& t) { t.payload.insert(4, "+"); }),
            "That ticket's payload is damaged. Connect again from the portal.");
  EXPECT_EQ(damaged([](SignedTicket& t) { t.sig += "="; }),
            "That ticket's signature is damaged. Connect again from the portal.");
  const std::string chain_damaged = "That ticket's certificate chain is damaged. Connect again from the portal.";
  EXPECT_EQ(damaged([&](SignedTicket& t) { t.chain[1] = to_base64url(intermediate.der()); }), chain_damaged);
  EXPECT_EQ(damaged([](SignedTicket& t) { t.chain[0] += "\n"; }), chain_damaged);
  SignedTicket unchained = good(payload);
  unchained.chain.clear();
  EXPECT_EQ(verify_signed_ticket(unchained, std::vector<Bytes>{{1, 2}}, kNow).error().text(), chain_damaged);

  EXPECT_EQ(verify_signed_ticket(good(payload), std::vector<Bytes>{{1, 2}}, kNow).error(),
            (TicketCheckError{Kind::NoTrust, "none of the trusted roots could be read"}));
  EXPECT_EQ(damaged([](SignedTicket& t) { t.chain[0] = "MAA="; }),
            "That ticket was not signed by a deployment this machine trusts (BadDer). If it came from your portal, add "
            "that deployment in Tavrel (Settings, Deployments).");
}

TEST_F(TicketVerification, RefusesSignersThatAreNotForTickets) {
  const TestAuthority bare = intermediate.issue(spec("bare", false, {}));
  const TestAuthority server = intermediate.issue(spec("server", false, {std::string(test::kServerAuth)}));
  const TestAuthority unmarked = root.issue(spec("unmarked intermediate", true, {}));
  const TestAuthority below_unmarked = unmarked.issue(spec("signer", false));
  const std::string payload = descriptor_json(kNowMs);
  const std::pair<const TestAuthority*, const TestAuthority*> signers[] = {
      {&bare, &intermediate}, {&server, &intermediate}, {&below_unmarked, &unmarked}};
  for (const auto& [by, above] : signers) {
    EXPECT_EQ(verify_signed_ticket(sign(payload, *by, {by, above}), roots, kNow).error(),
              TicketCheckError{Kind::NotForTickets});
  }
}

TEST_F(TicketVerification, RefusesWhatWasChangedOrSignedByAnotherKey) {
  const std::string payload = descriptor_json(kNowMs);
  SignedTicket altered = good(payload);
  altered.payload = to_base64url(bytes_of(descriptor_json(kNowMs + 1)));
  const TestAuthority impostor = TestAuthority::root(spec("impostor", false));
  SignedTicket other_key = good(payload);
  other_key.sig = to_base64url(impostor.sign(ticket_signing_input(bytes_of(payload))));
  CertificateSpec p384 = spec("p384 signer", false);
  p384.key = test::KeyType::P384;
  const TestAuthority big = intermediate.issue(p384);
  SignedTicket unlabelled = good(payload);
  unlabelled.sig = to_base64url(signer.sign(bytes_of(payload)));
  for (const SignedTicket& ticket : {altered, other_key, sign(payload, big, {&big, &intermediate}), unlabelled}) {
    EXPECT_EQ(verify_signed_ticket(ticket, roots, kNow).error(), TicketCheckError{Kind::BadSignature});
  }
}

TEST_F(TicketVerification, ReadsThePayloadOnlyAsTheDescriptor) {
  EXPECT_EQ(outcome(good(R"({"host":"h:1","desktop":"d","media_token":"m","via_relay":false,"expires_at_unix_ms":1})")),
            "That ticket's payload is damaged. Connect again from the portal.");
}

TEST_F(TicketVerification, AllowsFiveMinutesOfLateness) {
  EXPECT_EQ(outcome(good(kNowMs - 300'000)), "ok");
  EXPECT_EQ(verify_signed_ticket(good(kNowMs - 300'001), roots, kNow).error(),
            (TicketCheckError{Kind::Expired, {}, UnixMs(kNowMs - 300'001), UnixMs(kNowMs)}));
  EXPECT_EQ(outcome(good(kNowMs - 300'001)),
            "That ticket expired 5 minute(s) ago by this computer's clock. Connect again from the portal; if a fresh "
            "ticket says the same, check this computer's date and time.");
  EXPECT_EQ(outcome(good(UINT64_MAX)), "ok");  // the grace does not wrap
  EXPECT_EQ(outcome(good(kNowMs + 86'400'000)), "ok");
  EXPECT_EQ((TicketCheckError{Kind::Expired, {}, UnixMs(10), UnixMs(5)}).text().substr(0, 30),
            "That ticket expired 0 minute(s");
}

TEST(TicketExtras, LeaveOutWhatCannotBeRead) {
  const std::pair<std::string_view, std::optional<ClipboardDirection>> clipboards[] = {
      {R"({"clipboard":"Both"})", ClipboardDirection::Both},
      {R"({"clipboard":{"HostToClient":null}})", ClipboardDirection::HostToClient},
      {R"({"clipboard":"None","issuer":"x"})", ClipboardDirection::None},
      {R"({"clipboard":"both"})", std::nullopt},
      {R"({"clipboard":3})", std::nullopt},
      {R"({"clipboard":null})", std::nullopt},
      {R"({"clipboard":{"Both":1}})", std::nullopt},
      {R"({"clipboard":"Both"} x)", std::nullopt},
      {R"(["Both"])", std::nullopt},
  };
  for (const auto& [payload, expected] : clipboards) {
    EXPECT_EQ(read_ticket_extras(bytes_of(payload)).clipboard, expected) << payload;
  }
  EXPECT_EQ(read_ticket_extras(bytes_of(R"({"issuer":"p","clipboard":"ClientToHost"})")).issuer, "p");
  EXPECT_FALSE(read_ticket_extras(bytes_of(R"({"issuer":5})")).issuer);
  const std::string deep = R"({"clipboard":"Both","x":)" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_FALSE(read_ticket_extras(bytes_of(deep)).clipboard);
}

TEST_F(TicketVerification, ExtrasNeverRefuseATicket) {
  const auto verified =
      verify_signed_ticket(good(descriptor_json(kNowMs, R"(,"clipboard":3,"issuer":5)")), roots, kNow);
  ASSERT_TRUE(verified);
  EXPECT_FALSE(verified->clipboard || verified->issuer);
}

TEST_F(TicketVerification, ByPemTellsOneDeploymentFromAnother) {
  const SignedTicket ticket = good(now_unix_ms().ms() + 60'000);
  EXPECT_EQ(verify_ticket_with_pem(ticket, root.pem())->session, "s-1");
  EXPECT_EQ(verify_ticket_with_pem(ticket, "-----BEGIN PRIVATE KEY-----\nAA==\n-----END PRIVATE KEY-----\n").error(),
            (TicketCheckError{Kind::NoTrust, "the supplied PEM holds no usable certificate"}));
  const TestAuthority foreign = TestAuthority::root(spec("deployment root", true, {}));
  EXPECT_EQ(verify_ticket_with_pem(ticket, foreign.pem()).error(),
            (TicketCheckError{Kind::Untrusted, "UnknownIssuer"}));
}

TEST_F(TicketVerification, AgainstTheProcesssRootsLoadsThemEachTime) {
  const test::ScopedVariable unset("TAVREL_TLS_ROOTS", std::nullopt);
  crypto::TrustRoots trusted;
  trusted.clear_root_source_flag();
  const SignedTicket ticket = good(now_unix_ms().ms() + 60'000);
  const auto refused = verify_ticket(trusted, ticket);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, Kind::NoTrust);
  EXPECT_THAT(refused.error().text(),
              testing::StartsWith("This machine trusts no deployment, so the ticket cannot be checked: this process "
                                  "trusts only its user's own roots"));
  trusted.register_trust_roots("Tavrel's trust list", root.pem());
  EXPECT_EQ(verify_ticket(trusted, ticket)->descriptor.session, "s-1");
}

}  // namespace
}  // namespace tavrel::ticket
