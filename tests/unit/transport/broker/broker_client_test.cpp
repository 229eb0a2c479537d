#include <gtest/gtest.h>

#include "transport/broker/broker_client.hpp"

namespace tavrel::broker {
namespace {

SessionGrant native_grant() {
  return {.session = "sess-1",
          .host = "host-1",
          .desktop = "desk-1",
          .expires_at_unix_ms = 5,
          .handoff = NativeHandoff{.media_token = "secret-media", .relay_endpoint = "127.0.0.1:4433"}};
}

SessionGrant external_grant() {
  SessionGrant grant = native_grant();
  grant.handoff = ExternalHandoff{.descriptor = {.endpoint = "e:1", .session_ref = "r", .auth_token = "secret-auth"}};
  return grant;
}

const BrokerRefused* refusal_in(const Error& error) { return error.find<BrokerRefused>(); }

TEST(BrokerReplies, AuthenticationIsAuthenticatedOrARefusal) {
  EXPECT_TRUE(judge_authentication(Authenticated{.client = "c", .tenant = "t"}));

  const auto refused = judge_authentication(ErrorResponse{.code = ErrorCode::AuthFailed, .message = "bad credential"});
  ASSERT_FALSE(refused);
  ASSERT_NE(refusal_in(refused.error()), nullptr);
  EXPECT_EQ(refusal_in(refused.error())->code, ErrorCode::AuthFailed);
  EXPECT_EQ(refusal_in(refused.error())->during, BrokerPhase::Authenticate);
  EXPECT_EQ(refused.error().chain(), "authentication failed: bad credential");
}

TEST(BrokerReplies, SessionIsAGrantOrARefusal) {
  const auto granted = judge_session(native_grant());
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->session, "sess-1");
  EXPECT_EQ(std::get<NativeHandoff>(granted->handoff).media_token, "secret-media");

  const auto refused = judge_session(ErrorResponse{.code = ErrorCode::UnknownDesktop, .message = "no such desk"});
  ASSERT_FALSE(refused);
  ASSERT_NE(refusal_in(refused.error()), nullptr);
  EXPECT_EQ(refusal_in(refused.error())->during, BrokerPhase::Session);
  EXPECT_EQ(refused.error().chain(), "session refused (UnknownDesktop): no such desk");
}

// Each reply out of place names its variant and fields, and no token's value.
TEST(BrokerReplies, AnUnexpectedReplyIsShownWithoutItsTokens) {
  struct Case {
    std::string_view name;
    Result<> outcome;
    std::string_view prefix;
    std::string_view variant;
  };
  const Case cases[] = {
      {"grant to Authenticate", judge_authentication(native_grant()),
       "unexpected reply to Authenticate: ", "SessionGranted"},
      {"external grant to Authenticate", judge_authentication(external_grant()),
       "unexpected reply to Authenticate: ", "SessionGranted"},
      {"desktops to Authenticate", judge_authentication(Desktops{}), "unexpected reply to Authenticate: ", "Desktops"},
      {"authenticated to RequestSession",
       judge_session(Authenticated{.client = "c", .tenant = "t"}).transform([](auto&&) {}),
       "expected SessionGranted, got ", "Authenticated"},
      {"desktops to RequestSession", judge_session(Desktops{}).transform([](auto&&) {}),
       "expected SessionGranted, got ", "Desktops"},
  };
  for (const auto& [name, outcome, prefix, variant] : cases) {
    ASSERT_FALSE(outcome) << name;
    const std::string text = outcome.error().chain();
    EXPECT_TRUE(text.starts_with(prefix)) << name << ": " << text;
    EXPECT_NE(text.find(variant), std::string::npos) << name << ": " << text;
    EXPECT_EQ(text.find("secret-"), std::string::npos) << name << ": " << text;
    EXPECT_EQ(refusal_in(outcome.error()), nullptr) << name;
  }
  EXPECT_NE(describe_reply(native_grant()).find("media_token"), std::string::npos);
  EXPECT_NE(describe_reply(native_grant()).find("sess-1"), std::string::npos);
}

}  // namespace
}  // namespace tavrel::broker
