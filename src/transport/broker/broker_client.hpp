#pragma once

#include <string_view>

#include "common/base/error.hpp"
#include "common/crypto/trust_roots.hpp"
#include "transport/async/task.hpp"
#include "transport/broker/control_messages.hpp"
#include "transport/quic/connection.hpp"
#include "transport/quic/endpoint.hpp"

// The viewer's side of the development broker: authenticate, ask for one desktop, say goodbye, over one control
// stream. A refusal is a BrokerRefused at the bottom of the error's chain. Nothing here logs: the credential goes
// into the Authenticate frame and nowhere else.
namespace tavrel::broker {

inline constexpr std::string_view kBrokerAlpn = "vesk-control/1";

// Owned by one session task, used by one operation at a time. Dropping it closes the connection without Bye.
struct BrokerConnection {
  quic::Endpoint endpoint;
  quic::Connection connection;
  quic::SendStream control_send;
  quic::RecvStream control_recv;
};

// On the caller's executor.
Task<Result<BrokerConnection>> connect_broker(const crypto::TrustRoots& roots, quic::SocketAddress broker,
                                              std::string tenant, std::string credential,
                                              quic::TransportTuning settings);
Task<Result<SessionGrant>> request_session(BrokerConnection& broker, std::string desktop);
// Fails only when Bye could not be written; the broker then lets the session lapse after its grace window.
Task<Result<>> release_session(BrokerConnection broker);

// How a reply that does not fit the request is told, with its variant and fields and no token values.
std::string describe_reply(BrokerToClient reply);
// The broker's answers judged, for each request.
Result<> judge_authentication(BrokerToClient reply);
Result<SessionGrant> judge_session(BrokerToClient reply);

}  // namespace tavrel::broker
