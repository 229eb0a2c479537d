#include <gmock/gmock.h>

#include "stream/session/failure_text.hpp"
#include "stream/session/relay_failure.hpp"
#include "transport/broker/control_messages.hpp"
#include "transport/quic/connection.hpp"
#include "transport/relay/relay_client.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::session {
namespace {

using broker::ErrorCode;

Error refused(ErrorCode code) {
  return broker::broker_refused({.code = code, .message = "x", .during = broker::BrokerPhase::Session})
      .context("session request failed")
      .context("media session ended");
}

TEST(ExplainSessionError, BrokerRefusalsThatRetryingCannotCure) {
  const std::pair<ErrorCode, std::optional<std::string>> cases[] = {
      {ErrorCode::VersionMismatch,
       "the broker speaks a different protocol version; update Tavrel (x). Retrying cannot change that."},
      {ErrorCode::AuthFailed, "the broker refused this credential (x). Retrying cannot change that."},
      {ErrorCode::NotAuthenticated, "the broker refused this credential (x). Retrying cannot change that."},
      {ErrorCode::NotAuthorized, "this account is not allowed to use that desktop (x). Retrying cannot change that."},
      {ErrorCode::UnknownDesktop,
       "the broker has no desktop by that name in this tenant (x). Retrying cannot change that."},
      {ErrorCode::CodecUnavailable,
       "this computer and the host have no video codec in common (x). Retrying cannot change that."},
      {ErrorCode::DesktopOffline, std::nullopt},
      {ErrorCode::HostAtCapacity, std::nullopt},
      {ErrorCode::EngineUnavailable, std::nullopt},
      {ErrorCode::NoMediaPath, std::nullopt},
      {ErrorCode::Internal, std::nullopt},
  };
  for (const auto& [code, expected] : cases) {
    EXPECT_EQ(explain_session_error(refused(code), false), expected) << static_cast<int>(code);
  }
  // The broker's own explanation is cut where it comes into the reason the window shows.
  const Error long_refusal = broker::broker_refused(
      {.code = ErrorCode::AuthFailed, .message = std::string(5000, 'm'), .during = broker::BrokerPhase::Session});
  EXPECT_EQ(explain_session_error(long_refusal, false), "the broker refused this credential (" + std::string(300, 'm') +
                                                            " [cut: 5000 bytes in all]). Retrying cannot change that.");
}

TEST(ExplainSessionError, RelayAndFamilyFailures) {
  const Error gone = relay_connect_error(relay::relay_rejected("no such session")).context("media session ended");
  EXPECT_EQ(explain_session_error(gone, true),
            "the relay no longer has this session (no such session), so this ticket cannot be used again. Reconnect "
            "from the portal.");
  EXPECT_EQ(explain_session_error(gone, false), std::nullopt);  // a broker grants a new session

  const Error family =
      relay_connect_error(relay::no_relay_address_in_family("r:1", relay::AddressFamily::V4)).context("ended");
  const auto reason = explain_session_error(family, false);
  ASSERT_TRUE(reason);
  EXPECT_THAT(*reason, testing::StartsWith("the portal saw this computer at its IPv4 address"));

  EXPECT_EQ(explain_session_error(Error("the host went away").context("media session ended"), true), std::nullopt);
}

TEST(ExplainSessionError, AnUntrustedAuthorityGivesItsOwnText) {
  const Error untrusted = Error(quic::UntrustedAuthority{"trust it like this"}, "the TLS handshake failed")
                              .context("connecting to 127.0.0.1:4433")
                              .context("media session ended");
  for (bool from_ticket : {true, false}) EXPECT_EQ(explain_session_error(untrusted, from_ticket), "trust it like this");
  // Through a relay the failure becomes one text, which is retried.
  const Error relayed = relay_connect_error(untrusted);
  EXPECT_EQ(explain_session_error(relayed, true), std::nullopt);
}

TEST(ExplainConnectError, OnePlainTextWithAdviceForAnUnknownIssuer) {
  const Error untrusted =
      explain_connect_error("broker connect/auth failed", Error("UnknownIssuer").context("the broker's certificate"));
  EXPECT_THAT(untrusted.chain(),
              testing::StartsWith("broker connect/auth failed: the broker's certificate: UnknownIssuer. This computer "
                                  "does not trust the authority that signed that certificate. Add the deployment"));
  EXPECT_EQ(explain_session_error(untrusted, true), std::nullopt);

  // Whatever the error was, it is gone: a refusal inside is no longer found.
  const Error flattened = explain_connect_error("broker connect/auth failed", refused(ErrorCode::AuthFailed));
  EXPECT_EQ(flattened.find<broker::BrokerRefused>(), nullptr);
  EXPECT_THAT(flattened.chain(), testing::StartsWith("broker connect/auth failed: media session ended: "));
}

TEST(ColourRequestCheck, AsksOnlyForWhatThisComputerDecodes) {
  const test::CapturedLog log;
  int probes = 0;
  const auto answering = [&](std::expected<Hevc444Support, std::string> answer) {
    return [&probes, answer] {
      ++probes;
      return answer;
    };
  };
  const Hevc444Support eight_bit{.device = "the test decoder", .ten_bit = false};

  EXPECT_FALSE(colour_request_check(true, false, answering(eight_bit)));
  EXPECT_EQ(probes, 0);
  EXPECT_EQ(log.text(), "");

  EXPECT_TRUE(colour_request_check(false, true, answering(eight_bit)));
  EXPECT_FALSE(colour_request_check(true, true, answering(eight_bit)));
  EXPECT_EQ(log.count("decodes 4:4:4 at 8 bits only"), 1u);
  EXPECT_THAT(log.text(), testing::HasSubstr("device=the test decoder"));
  EXPECT_TRUE(colour_request_check(true, true, answering(Hevc444Support{.device = "d", .ten_bit = true})));

  EXPECT_FALSE(colour_request_check(false, true, answering(std::unexpected(std::string("no decoder")))));
  EXPECT_EQ(log.count("this machine cannot decode it"), 1u);
  EXPECT_THAT(log.text(), testing::HasSubstr("reason=no decoder"));
}

}  // namespace
}  // namespace tavrel::session
