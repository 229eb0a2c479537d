#include "stream/session/connect_session.hpp"

#include <asio/experimental/awaitable_operators.hpp>
#include <asio/this_coro.hpp>

#include "common/base/log.hpp"
#include "stream/media/window_close.hpp"
#include "stream/session/direct_path_plan.hpp"
#include "stream/session/relay_failure.hpp"
#include "stream/sound/audio_loss_mode.hpp"
#include "transport/async/deadline.hpp"
#include "transport/quic/client_endpoints.hpp"
#include "transport/quic/transport_tuning.hpp"
#include "transport/relay/control_messages.hpp"
#include "transport/relay/relay_client.hpp"
#include "transport/relay/tunnel.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::session {
namespace {

using namespace asio::experimental::awaitable_operators;

constexpr log::Target kLog{"vesk_session::connect"};
constexpr std::string_view kMediaAlpn = "tavrel-media/1";
constexpr std::string_view kServerName = "localhost";
constexpr Duration kTunnelHandshakeLimit = 10s;
constexpr Duration kTunnelWindDown = 500ms;

std::string pin_prefix(const std::string& pin) { return pin.substr(0, 16); }

// The window closed while the host was still being reached: the session ends as a close ends it at any other time,
// and the connections made so far go with the attempt.
media::SessionOutcome closed_while_connecting(std::string_view step) {
  kLog.info("session: the window closed while the host was being reached; not waiting for the rest", {{"step", step}});
  return {.end = {media::SessionEnd::Kind::WindowClosed}};
}

media::WindowClose window_of(const ConnectRequest& request) { return media::WindowClose(request.params.window.input); }

// The grant's media fields, with the refusals that come before anything is dialled.
Result<broker::NativeHandoff> native_media(const broker::SessionGrant& grant) {
  const auto* native = std::get_if<broker::NativeHandoff>(&grant.handoff);
  if (!native) return fail("external-engine desktop; the native client can't present it");
  if (!native->relay_endpoint) return fail("grant carries no media endpoint");
  return *native;
}

media::SessionInputs inputs_for(ConnectRequest& request, const SessionSettings& settings,
                                const broker::NativeHandoff& media, quic::BiStream control,
                                std::optional<quic::Connection> connection, link::MediaHandles handles) {
  MediaParams& params = request.params;
  params.audio.loss_mode = settings.audio_loss;
  return {.control_send = std::move(control.send),
          .control_recv = std::move(control.recv),
          .connection = std::move(connection),
          .handles = std::move(handles),
          .plan = {},
          .relay = std::nullopt,
          .session_id = request.grant.session,
          .media_token = media.media_token,
          .options = std::move(params.options),
          .codecs = std::move(params.codecs),
          .audio = params.audio,
          .window = std::move(params.window),
          .video = std::move(params.video)};
}

link::MediaHandles handles_for(ConnectRequest& request, const quic::Connection& connection) {
  auto handles = prepare_media_handles(connection, request.link);
  if (request.observer) request.observer(handles.connection);
  return handles;
}

Result<quic::Endpoint> media_endpoint(const Executor& executor, const crypto::TrustRoots& roots,
                                      const quic::TransportTuning& settings, const broker::NativeHandoff& media) {
  if (media.host_cert_sha256) {
    kLog.info("media: verifying the host by certificate pin, not by name",
              {{"pin", pin_prefix(*media.host_cert_sha256)}});
    return quic::pinned_client_endpoint(executor, kMediaAlpn, *media.host_cert_sha256, settings);
  }
  kLog.info("media: no host pin in this grant, so the host is verified by name against the deployment root");
  return quic::client_endpoint(executor, kMediaAlpn, roots, settings);
}

Task<Result<media::SessionOutcome>> connect_direct(const crypto::TrustRoots& roots, const SessionSettings& settings,
                                                   ConnectRequest request, broker::NativeHandoff media) {
  CO_TRY_ASSIGN(auto endpoint, media_endpoint(co_await asio::this_coro::executor, roots, settings.transport, media));
  const auto address = quic::SocketAddress::parse(*media.relay_endpoint);
  if (!address) co_return fail("bad media endpoint: {} is not an IP address and port", *media.relay_endpoint);
  const auto window = window_of(request);
  auto dialled = co_await window.unless_closed(endpoint.connect(*address, kServerName));
  if (!dialled) co_return closed_while_connecting("handshake");
  CO_TRY_ASSIGN(auto connection, std::move(*dialled));
  auto opened = co_await window.unless_closed(connection.open_bi());
  if (!opened) co_return closed_while_connecting("media stream");
  CO_TRY_ASSIGN(auto control, std::move(*opened));
  auto handles = handles_for(request, connection);
  co_return co_await media::run_session(
      inputs_for(request, settings, media, std::move(control), connection, std::move(handles)));
}

// The relayed routes' common end: the direct path prepared, then the session.
Task<Result<media::SessionOutcome>> run_relayed(ConnectRequest& request, const SessionSettings& settings,
                                                const broker::NativeHandoff& media, relay::RelaySession& relay,
                                                quic::BiStream control, std::optional<quic::Connection> connection,
                                                const quic::Connection& carrier) {
  auto handles = handles_for(request, carrier);
  auto inputs = inputs_for(request, settings, media, std::move(control), std::move(connection), std::move(handles));
  inputs.plan = prepare_direct_path(relay, media, settings);
  inputs.relay = clone_connection_state(relay);
  co_return co_await media::run_session(std::move(inputs));
}

Task<Result<quic::Connection>> tunnel_handshake(quic::Endpoint& inner) {
  auto started = inner.dial(relay::kTunnelPeer, kServerName);
  if (!started) co_return fail(std::move(started).error().context("starting the tunnel's handshake"));
  auto done = co_await within(kTunnelHandshakeLimit, started->handshake());
  if (!done) co_return fail("the host did not complete the end-to-end handshake in time");
  if (!*done) {
    const Error& error = done->error();
    // A TLS alert, ours or the host's: the host is not the pinned one, and that is the whole story.
    if (relay::close_reason_check(error)) co_return fail(relay::host_not_verified(error));
    co_return fail(error.context("the end-to-end handshake with the host failed"));
  }
  co_return std::move(*started);
}

Task<Result<media::SessionOutcome>> inner_session(ConnectRequest& request, const SessionSettings& settings,
                                                  const broker::NativeHandoff& media, relay::RelaySession& relay,
                                                  quic::Endpoint inner) {
  const auto window = window_of(request);
  auto shaken = co_await window.unless_closed(tunnel_handshake(inner));
  if (!shaken) co_return closed_while_connecting("end-to-end handshake");
  CO_TRY_ASSIGN(auto connection, std::move(*shaken));
  kLog.info(
      "media: the session runs end to end inside the relay's connection; the host is verified by its pin and          "
      "the relay carries only ciphertext",
      {{"pin", pin_prefix(*media.host_cert_sha256)}});
  auto opened = co_await window.unless_closed(connection.open_bi());
  if (!opened) co_return closed_while_connecting("media stream");
  auto& control = *opened;
  if (!control) co_return fail("opening the media stream inside the end-to-end connection: {}", control.error());
  auto outcome = co_await run_relayed(request, settings, media, relay, std::move(*control), connection, connection);
  // The close must reach the host through the tunnel, which still runs; a host that never acknowledges it costs
  // at most the wind-down.
  connection.close(0, "session ended");
  (void)co_await within(kTunnelWindDown, connection.closed());
  co_return outcome;
}

// The tunnel's own work, for as long as the session needs it. Once the relay connection has gone it only waits, so
// that the session, which sees its connection end, always gives the outcome.
Task<void> keep_tunnel(Task<void> forwarder, quic::Connection relay, quic::Endpoint inner) {
  co_await (std::move(forwarder) && relay::close_inner_with_relay(std::move(relay), std::move(inner)));
  for (;;) co_await sleep_for(24h);
}

Task<Result<media::SessionOutcome>> connect_tunnel(ConnectRequest& request, const SessionSettings& settings,
                                                   const broker::NativeHandoff& media, relay::RelaySession& relay) {
  if (!relay.datagrams) {
    co_return fail(
        "the ticket asks for an end-to-end session and this relay does not forward datagrams;          the relay is "
        "older than this client and needs updating");
  }
  if (auto written = co_await relay.control_send.write_all(relay::relay_tunnel_request()); !written) {
    co_return fail("asking the host for an end-to-end session: {}", written.error());
  }
  if (relay.connection.max_datagram_size() == 0) {
    co_return fail("the relay connection carries no datagrams, so no end-to-end connection can run inside it");
  }
  const auto transport = relay::tunnel_transport_config(settings.transport);
  CO_TRY_ASSIGN(auto config, quic::client_config(kMediaAlpn, *media.host_cert_sha256, transport));
  auto tunnel = relay::build_tunnel_endpoint(relay.connection);
  auto inner = quic::Endpoint::over(co_await asio::this_coro::executor, tunnel.socket, std::move(config));
  auto outcome = co_await (inner_session(request, settings, media, relay, inner) ||
                           keep_tunnel(std::move(tunnel.forwarder), relay.connection, inner));
  co_return std::get<0>(std::move(outcome));
}

Task<Result<media::SessionOutcome>> connect_relayed(const crypto::TrustRoots& roots, const SessionSettings& settings,
                                                    ConnectRequest request, broker::NativeHandoff media) {
  relay::RelayDial dial{.session = request.grant.session,
                        .token = media.media_token,
                        .endpoint = *media.relay_endpoint,
                        .identity = std::move(request.identity),
                        .role = relay::RelayRole::Client,
                        .relay_family = media.relay_family};
  const auto window = window_of(request);
  auto dialled = co_await window.unless_closed(
      relay::connect_relay(co_await asio::this_coro::executor, roots, std::move(dial), settings.transport));
  if (!dialled) co_return closed_while_connecting("relay");
  auto& connected = *dialled;
  if (!connected) co_return fail(relay_connect_error(std::move(connected).error()));
  relay::RelaySession& relay = *connected;
  // Without a pin the tunnel could not tell the host from the relay, so such a grant takes the plain relay.
  if (media.relay_tunnel && media.host_cert_sha256) co_return co_await connect_tunnel(request, settings, media, relay);

  // The media stream is the relay's control stream itself.
  quic::BiStream control{.send = std::move(relay.control_send), .recv = std::move(relay.control_recv)};
  auto connection = relay.datagrams ? std::optional(relay.connection) : std::nullopt;
  co_return co_await run_relayed(request, settings, media, relay, std::move(control), std::move(connection),
                                 relay.connection);
}

}  // namespace

link::MediaHandles prepare_media_handles(quic::Connection connection, std::shared_ptr<link::LinkShared> link) {
  link::MediaHandles handles;
  if (link) handles.link = std::move(link);
  handles.connection->set(std::move(connection));
  return handles;
}

Task<Result<media::SessionOutcome>> connect_session(const crypto::TrustRoots& roots, const SessionSettings& settings,
                                                    ConnectRequest request) {
  CO_TRY_ASSIGN(auto media, native_media(request.grant));
  if (media.via_relay) co_return co_await connect_relayed(roots, settings, std::move(request), std::move(media));
  co_return co_await connect_direct(roots, settings, std::move(request), std::move(media));
}

}  // namespace tavrel::session
