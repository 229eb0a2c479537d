// Dials a QUIC server and walks through what the transport offers, saying what it saw on standard output, one
// fact a line. Arguments: host port pin. The server is the tests' own and behaves as they script it: it echoes a
// stream, echoes a datagram, notes a reset stream's code, and closes with its own code when asked on a stream.

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <cstdio>

#include "common/base/text.hpp"
#include "common/crypto/client_identity.hpp"
#include "common/env/settings.hpp"
#include "drivers/run_to_end.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/timer_precision.hpp"
#include "transport/quic/client_config.hpp"
#include "transport/quic/endpoint.hpp"
#include "transport/quic/transport_tuning.hpp"

using namespace tavrel;
using namespace tavrel::quic;
using tavrel::drivers::complain;

namespace {

void say(std::string_view line) {
  std::fputs(std::format("{}\n", line).c_str(), stdout);
  std::fflush(stdout);
}

Task<Result<std::string>> exchange(Connection& connection, std::string_view text) {
  CO_TRY_ASSIGN(auto stream, co_await connection.open_bi(), "opening a stream");
  CO_TRY(co_await stream.send.write_all(bytes_of(text)), "writing");
  CO_TRY(stream.send.finish());
  CO_TRY_ASSIGN(const Bytes answer, co_await stream.recv.read_to_end(1 << 20), "reading the answer");
  co_return std::string(text_of(answer));
}

Task<Result<>> walk(Endpoint endpoint, SocketAddress server) {
  CO_TRY_ASSIGN(auto connection, co_await endpoint.connect(server, "localhost"), "connecting");
  say(std::format("connected alpn={}", connection.alpn()));

  CO_TRY_ASSIGN(const auto echoed, co_await exchange(connection, "hello over a stream"), "the echo");
  say(std::format("echo={}", echoed));

  CO_TRY(connection.send_datagram(bytes_of("ping")), "sending a datagram");
  CO_TRY_ASSIGN(const Bytes datagram, co_await connection.receive_datagram(), "the datagram's echo");
  say(std::format("datagram={}", text_of(datagram)));

  CO_TRY_ASSIGN(auto doomed, co_await connection.open_bi(), "opening the stream to reset");
  CO_TRY(co_await doomed.send.write_all(bytes_of("never finished")));
  CO_TRY(co_await doomed.send.flushed());
  doomed.send.reset(7);
  say("reset code=7");

  // The server answers this by closing the connection with code 42.
  (void)co_await exchange(connection, "close 42");
  const Error why = co_await connection.closed();
  if (const auto* lost = why.find<ConnectionLost>(); lost && lost->reason == ConnectionLost::Reason::ClosedByPeer) {
    say(std::format("closed code={} reason={}", lost->code, lost->detail));
  } else {
    say(std::format("closed otherwise: {}", why.chain()));
  }
  co_return Result<>{};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    complain("usage: quic_probe HOST PORT PIN");
    return 2;
  }
  const auto port = parse_number<uint16_t>(argv[2]);
  const auto server = SocketAddress::parse(std::format("{}:{}", argv[1], argv[2]));
  if (!port || !server) return 2;
  const TimerPrecision precise;
  auto identity = crypto::make_client_certificate();
  if (!identity) {
    complain(identity.error().chain());
    return 1;
  }
  say(std::format("client-sha256={}", identity->certificate_sha256));
  const auto settings = TransportTuning::of(env::process_settings());
  auto config = client_config_with_identity("tavrel-media/1", argv[3], *identity, shared_transport_config(settings));
  asio::io_context runtime;
  auto endpoint = make_endpoint(runtime.get_executor(), std::move(*config),
                                SocketAddress::unspecified(SocketAddress::Family::V4), settings);
  if (!endpoint) {
    complain(endpoint.error().chain());
    return 1;
  }
  return drivers::run_to_end(runtime, walk(std::move(*endpoint), *server), 30s, "the walk took too long");
}
