#include "transport/broker/broker_client.hpp"

#include <asio/this_coro.hpp>

#include <array>
#include <tuple>

#include "transport/quic/client_endpoints.hpp"
#include "transport/quic/framing.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::broker {

namespace {

constexpr std::string_view kWithheld = "<withheld>";
constexpr size_t kDrainChunk = 64;

Task<Result<BrokerToClient>> read_reply(quic::RecvStream& stream) {
  CO_TRY_ASSIGN(const Bytes body, co_await quic::read_control_frame(stream));
  co_return decode_broker_to_client(body);
}

Task<Result<>> send(quic::SendStream& stream, const ClientToBroker& message) {
  CO_TRY_ASSIGN(const Bytes frame, encode_client_to_broker(message));
  co_return co_await stream.write_all(frame);
}

// After the endpoint: the rest of connect_broker, which owns everything it makes until it hands it over.
// Takes references to the caller's frame, which awaits it at once.
Task<Result<BrokerConnection>> authenticate(quic::Endpoint& endpoint, const quic::SocketAddress& broker,
                                            const Authenticate& hello) {
  CO_TRY_ASSIGN(auto connection, co_await endpoint.connect(broker, "localhost"));
  CO_TRY_ASSIGN(auto control, co_await connection.open_bi());
  CO_TRY(co_await send(control.send, hello));
  CO_TRY_ASSIGN(auto reply, co_await read_reply(control.recv));
  CO_TRY(judge_authentication(std::move(reply)));
  co_return BrokerConnection{.endpoint = std::move(endpoint),
                             .connection = std::move(connection),
                             .control_send = std::move(control.send),
                             .control_recv = std::move(control.recv)};
}

}  // namespace

std::string describe_reply(BrokerToClient reply) {
  if (auto* grant = std::get_if<SessionGrant>(&reply)) {
    if (auto* native = std::get_if<NativeHandoff>(&grant->handoff)) native->media_token = kWithheld;
    if (auto* external = std::get_if<ExternalHandoff>(&grant->handoff)) external->descriptor.auth_token = kWithheld;
  }
  return json::to_text(reply);
}

Result<> judge_authentication(BrokerToClient reply) {
  if (std::holds_alternative<Authenticated>(reply)) return {};
  if (auto* refusal = std::get_if<ErrorResponse>(&reply)) {
    return fail(broker_refused({refusal->code, std::move(refusal->message), BrokerPhase::Authenticate}));
  }
  return fail("unexpected reply to Authenticate: {}", describe_reply(std::move(reply)));
}

Result<SessionGrant> judge_session(BrokerToClient reply) {
  if (auto* grant = std::get_if<SessionGrant>(&reply)) return std::move(*grant);
  if (auto* refusal = std::get_if<ErrorResponse>(&reply)) {
    return fail(broker_refused({refusal->code, std::move(refusal->message), BrokerPhase::Session}));
  }
  return fail("expected SessionGranted, got {}", describe_reply(std::move(reply)));
}

Task<Result<BrokerConnection>> connect_broker(const crypto::TrustRoots& roots, quic::SocketAddress broker,
                                              std::string tenant, std::string credential,
                                              quic::TransportTuning settings) {
  const Authenticate hello{.tenant = std::move(tenant), .credential = std::move(credential)};
  CO_TRY_ASSIGN(auto endpoint, quic::client_endpoint(co_await asio::this_coro::executor, kBrokerAlpn, roots, settings));
  co_return co_await authenticate(endpoint, broker, hello);
}

Task<Result<SessionGrant>> request_session(BrokerConnection& broker, std::string desktop) {
  CO_TRY(co_await send(broker.control_send, RequestSession{.desktop = std::move(desktop)}));
  CO_TRY_ASSIGN(auto reply, co_await read_reply(broker.control_recv));
  co_return judge_session(std::move(reply));
}

Task<Result<>> release_session(BrokerConnection broker) {
  CO_TRY(co_await send(broker.control_send, Bye{}));
  std::ignore = broker.control_send.finish();  // the broker may already have gone; Bye was written
  std::array<uint8_t, kDrainChunk> discard{};
  for (;;) {
    const auto read = co_await broker.control_recv.read_some(discard);
    if (!read || *read == 0) break;
  }
  co_return Result<>{};
}

}  // namespace tavrel::broker
