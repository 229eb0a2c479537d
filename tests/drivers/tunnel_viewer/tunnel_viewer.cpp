// Joins a session at a relay as its client, opens the end-to-end tunnel in the relay connection and dials the host
// inside it, pinned, then uploads a file on one stream and prints the host's answer. One fact a line on standard
// output; a failure on standard error. Arguments: relay-host relay-port relay-pin session token host-pin file.

#include <asio/co_spawn.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>

#include <cstdio>

#include "common/base/file.hpp"
#include "common/base/text.hpp"
#include "common/env/settings.hpp"
#include "drivers/run_to_end.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/timer_precision.hpp"
#include "transport/quic/client_config.hpp"
#include "transport/quic/endpoint.hpp"
#include "transport/quic/framing.hpp"
#include "transport/quic/transport_tuning.hpp"
#include "transport/relay/control_messages.hpp"
#include "transport/relay/tunnel.hpp"

using namespace tavrel;
using namespace tavrel::quic;
using tavrel::drivers::complain;
using namespace tavrel::relay;

namespace {

void say(std::string_view line) {
  std::fputs(std::format("{}\n", line).c_str(), stdout);
  std::fflush(stdout);
}

struct Arguments {
  SocketAddress relay;
  std::string relay_pin;
  std::string session;
  std::string token;
  std::string host_pin;
  Bytes payload;
  TransportTuning settings;  // the transport's, from the process's settings
};

struct Joined {
  Connection relay;
  SendStream control;  // kept open for as long as the relay connection is used
};

Task<Result<Joined>> join_relay(Endpoint& endpoint, const Arguments& arguments) {
  CO_TRY_ASSIGN(auto relay, co_await endpoint.connect(arguments.relay, "localhost"), "connecting to the relay");
  CO_TRY_ASSIGN(auto control, co_await relay.open_bi(), "opening the control stream");
  CO_TRY_ASSIGN(const Bytes hello,
                encode_relay_request(
                    HelloRequest{.session = arguments.session, .token = arguments.token, .role = RelayRole::Client}));
  CO_TRY(co_await control.send.write_all(hello), "saying hello");
  CO_TRY_ASSIGN(const Bytes body, co_await read_control_frame(control.recv), "reading the relay's answer");
  CO_TRY_ASSIGN(const RelayReply reply, decode_relay_reply(body));
  const auto* ready = std::get_if<Ready>(&reply);
  if (!ready) co_return fail("the relay did not admit us");
  say(std::format("relay ready datagrams={}", ready->datagrams));
  CO_TRY(co_await control.send.write_all(relay_tunnel_request()), "asking for the tunnel");
  co_return Joined{.relay = std::move(relay), .control = std::move(control.send)};
}

Task<Result<>> upload(Connection& inner, ByteView payload) {
  CO_TRY_ASSIGN(auto stream, co_await inner.open_bi(), "opening the upload stream");
  CO_TRY(co_await stream.send.write_all(payload), "uploading");
  CO_TRY(stream.send.finish());
  CO_TRY_ASSIGN(const Bytes answer, co_await stream.recv.read_to_end(1'024), "reading the host's answer");
  say(std::format("host received {}", text_of(answer)));
  co_return Result<>{};
}

Task<Result<>> dial_and_upload(Endpoint inner, const Tunnel& tunnel, const Arguments& arguments) {
  auto dialled = co_await within(10s, inner.connect(kTunnelPeer, "localhost"));
  if (!dialled) co_return fail("the host's handshake took more than 10 seconds");
  if (!*dialled) {
    if (close_reason_check(dialled->error())) co_return fail(host_not_verified(dialled->error()));
    co_return fail(dialled->error().context("reaching the host through the tunnel"));
  }
  say(std::format("host connected alpn={}", (*dialled)->alpn()));
  CO_TRY(co_await upload(**dialled, arguments.payload));
  const auto& counters = *tunnel.counters;
  say(std::format("tunnel whole={} chunked={} dropped={} received={}", counters.whole_sent.load(),
                  counters.chunked_sent.load(), counters.dropped.load(), counters.received.load()));
  (*dialled)->close(0, "done");
  (void)co_await within(500ms, (*dialled)->closed());
  co_return Result<>{};
}

// The forwarder and the close watcher run beside the upload in this one task, and are cancelled and finished when it
// ends: nothing of the tunnel outlives the runtime.
Task<Result<>> through_tunnel(Executor executor, const Joined& joined, const Arguments& arguments) {
  using namespace asio::experimental::awaitable_operators;
  CO_TRY_ASSIGN(auto config,
                client_config("tavrel-media/1", arguments.host_pin, tunnel_transport_config(arguments.settings)),
                "the host's configuration");
  auto tunnel = build_tunnel_endpoint(joined.relay);
  auto inner = Endpoint::over(executor, tunnel.socket, std::move(config));
  auto outcome = co_await (dial_and_upload(inner, tunnel, arguments) || std::move(tunnel.forwarder) ||
                           close_inner_with_relay(joined.relay, inner));
  if (outcome.index() != 0) co_return fail("the relay connection ended during the upload");
  co_return std::get<0>(std::move(outcome));
}

Task<Result<>> run(Executor executor, Endpoint outer, Arguments arguments) {
  CO_TRY_ASSIGN(auto joined, co_await join_relay(outer, arguments));
  auto outcome = co_await through_tunnel(executor, joined, arguments);
  joined.relay.close(0, "done");
  (void)co_await joined.relay.closed();
  co_return outcome;
}

std::optional<Arguments> read_arguments(char** argv) {
  const auto relay = SocketAddress::parse(std::format("{}:{}", argv[1], argv[2]));
  auto payload = read_file(argv[7]);
  if (!relay || !payload) return std::nullopt;
  return Arguments{.relay = *relay,
                   .relay_pin = argv[3],
                   .session = argv[4],
                   .token = argv[5],
                   .host_pin = argv[6],
                   .payload = std::move(*payload),
                   .settings = TransportTuning::of(env::process_settings())};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    complain("usage: tunnel_viewer RELAY-HOST RELAY-PORT RELAY-PIN SESSION TOKEN HOST-PIN FILE");
    return 2;
  }
  auto arguments = read_arguments(argv);
  if (!arguments) return 2;
  const TimerPrecision precise;
  const TransportTuning settings = arguments->settings;
  auto relay_config = client_config("tavrel-relay/1", arguments->relay_pin, shared_transport_config(settings));
  if (!relay_config) {
    complain(relay_config.error().chain());
    return 1;
  }
  asio::io_context runtime;
  auto endpoint = make_endpoint(runtime.get_executor(), std::move(*relay_config),
                                SocketAddress::unspecified(SocketAddress::Family::V4), settings);
  if (!endpoint) {
    complain(endpoint.error().chain());
    return 1;
  }
  return drivers::run_to_end(runtime, run(runtime.get_executor(), std::move(*endpoint), std::move(*arguments)), 120s,
                             "the upload took too long");
}
