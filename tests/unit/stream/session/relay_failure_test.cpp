#include <gmock/gmock.h>

#include "stream/session/relay_failure.hpp"
#include "transport/relay/relay_client.hpp"
#include "unit/support/surroundings.hpp"

namespace tavrel::session {
namespace {

using ::testing::HasSubstr;

TEST(RelayConnectError, AnAddressRefusalMeansTheNetworkChanged) {
  const test::CapturedLog log;
  const Error mapped = relay_connect_error(relay::relay_rejected("source ip mismatch"));
  EXPECT_TRUE(is_network_changed(mapped));
  EXPECT_TRUE(is_network_changed(mapped.context("media session ended")));
  EXPECT_EQ(mapped.chain(), kNetworkChangedText);
  EXPECT_EQ(mapped.find<NetworkChanged>()->variant, NetworkChanged::Variant::RelayRefused);
  EXPECT_EQ(log.count("the relay refused this connection's address"), 1u);
  EXPECT_FALSE(relay_session_gone_text(mapped));
}

TEST(RelayConnectError, RejectionsKeepTheirReasonBeneathTheContext) {
  for (std::string_view reason : {"bad token", "no such session", "allocation expired", "role already joined"}) {
    const Error mapped = relay_connect_error(relay::relay_rejected(std::string(reason)));
    EXPECT_EQ(mapped.message(), "relay connect failed") << reason;
    EXPECT_FALSE(is_network_changed(mapped));
    EXPECT_EQ(relay_session_gone_text(mapped.context("media session ended")),
              std::format("the relay no longer has this session ({}), so this ticket cannot be used again. Reconnect "
                          "from the portal.",
                          reason));
  }
  // Matched on the reason exactly: letter case makes another reason, which only gains the context.
  for (std::string_view reason : {"Bad Token", "Source IP mismatch", "relay is full"}) {
    const Error mapped = relay_connect_error(relay::relay_rejected(std::string(reason)));
    EXPECT_EQ(mapped.message(), "relay connect failed") << reason;
    EXPECT_NE(mapped.find<relay::RelayRejected>(), nullptr);
    EXPECT_FALSE(relay_session_gone_text(mapped)) << reason;
    EXPECT_FALSE(is_network_changed(mapped)) << reason;
  }
}

TEST(RelayConnectError, OtherFailuresBecomeOneText) {
  const Error family = relay_connect_error(relay::no_relay_address_in_family("r:1", relay::AddressFamily::V6));
  EXPECT_NE(family.find<relay::NoRelayAddressInFamily>(), nullptr);
  EXPECT_THAT(family.chain(), testing::StartsWith("relay connect failed: the portal saw this computer"));

  const Error plain = relay_connect_error(Error("timed out").context("connecting to the relay"));
  EXPECT_EQ(plain.chain(), "relay connect failed: connecting to the relay: timed out");
  EXPECT_EQ(plain.root_cause(), plain.chain());  // nothing beneath it

  const Error untrusted = relay_connect_error(Error("UnknownIssuer").context("the relay's certificate"));
  EXPECT_THAT(untrusted.chain(), testing::StartsWith("relay connect failed: the relay's certificate: UnknownIssuer. "
                                                     "This computer does not trust the authority"));
  EXPECT_THAT(untrusted.chain(), HasSubstr("`tavrel --trust-file <ca.pem>` for a root you have as a file"));
}

}  // namespace
}  // namespace tavrel::session
