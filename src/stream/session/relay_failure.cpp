#include "stream/session/relay_failure.hpp"

#include <algorithm>
#include <array>

#include "common/base/log.hpp"
#include "transport/quic/connection.hpp"
#include "transport/relay/relay_client.hpp"

namespace tavrel::session {
namespace {

constexpr log::Target kLog{"vesk_session"};

constexpr std::string_view kAddressRefused = "source ip mismatch";
constexpr std::array<std::string_view, 4> kSessionGone = {"bad token", "no such session", "allocation expired",
                                                          "role already joined"};

}  // namespace

Error network_changed(NetworkChanged::Variant variant) {
  return Error(NetworkChanged{variant}, std::string(kNetworkChangedText));
}

bool is_network_changed(const Error& error) { return error.find<NetworkChanged>() != nullptr; }

void log_key_bound_grant(const crypto::ClientIdentity& identity) {
  kLog.info("session: this client presents its own identity to the relay (a key-bound grant)",
            {{"pin", identity.certificate_sha256}});
}

std::string with_trust_advice(std::string text) {
  if (text.find("UnknownIssuer") != std::string::npos) text += quic::kTrustAdvice;
  return text;
}

Error relay_connect_error(Error error) {
  if (const auto* rejected = error.find<relay::RelayRejected>(); rejected && rejected->reason == kAddressRefused) {
    kLog.error("the relay refused this connection's address: the network changed after the session was granted",
               {{"error", error}});
    return network_changed(NetworkChanged::Variant::RelayRefused);
  }
  if (error.find<relay::RelayRejected>() || error.find<relay::NoRelayAddressInFamily>()) {
    return std::move(error).context("relay connect failed");
  }
  return Error(with_trust_advice("relay connect failed: " + error.chain()));
}

std::optional<std::string> relay_session_gone_text(const Error& error) {
  const auto* rejected = error.find<relay::RelayRejected>();
  if (!rejected || std::ranges::find(kSessionGone, rejected->reason) == kSessionGone.end()) return std::nullopt;
  return std::format(
      "the relay no longer has this session ({}), so this ticket cannot be used again. Reconnect from the portal.",
      rejected->reason);
}

}  // namespace tavrel::session
