// Uploads a number of bytes on one stream to the tests' QUIC server and says what the congestion controller did
// meanwhile. Arguments: host port pin bytes. The controller is the one TAVREL_CC names. Standard output gets one
// line per sample of the connection's window while the upload runs, then the server's answer:
//   window=<bytes> lost=<packets> sent=<packets>
//   uploaded=<bytes> sha256=<hex>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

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

constexpr size_t kChunk = 16 * 1024;

void say(std::string_view line) {
  std::fputs(std::format("{}\n", line).c_str(), stdout);
  std::fflush(stdout);
}

// Bytes that do not compress and that the server can check: a counter's bytes, scrambled.
Bytes payload_chunk(uint64_t index) {
  Bytes chunk(kChunk);
  uint64_t state = (index + 1) * 0x9E3779B97F4A7C15ull;
  for (auto& byte : chunk) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    byte = static_cast<uint8_t>(state);
  }
  return chunk;
}

void sample(const Connection& connection) {
  const LinkStats stats = connection.stats();
  say(std::format("window={} lost={} sent={}", stats.congestion_window, stats.packets_lost, stats.packets_sent));
}

// Samples every few milliseconds until the upload is done: the stream's buffer takes the whole upload at once, so
// only the clock shows the window moving.
Task<void> watch(const Connection& connection, const bool& done) {
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (!done) {
    sample(connection);
    timer.expires_after(5ms);
    co_await timer.async_wait(asio::use_awaitable);
  }
}

Task<Result<>> upload(Endpoint endpoint, SocketAddress server, uint64_t total) {
  CO_TRY_ASSIGN(auto connection, co_await endpoint.connect(server, "localhost"), "connecting");
  CO_TRY_ASSIGN(auto stream, co_await connection.open_bi(), "opening the stream");
  bool done = false;
  asio::co_spawn(co_await asio::this_coro::executor, watch(connection, done), asio::detached);
  CO_TRY(co_await stream.send.write_all(bytes_of("digest\n")));
  for (uint64_t sent = 0, index = 0; sent < total; sent += kChunk, ++index) {
    const Bytes chunk = payload_chunk(index);
    CO_TRY(co_await stream.send.write_all(ByteView(chunk).first(std::min<uint64_t>(kChunk, total - sent))),
           "uploading");
  }
  CO_TRY(stream.send.finish());
  CO_TRY_ASSIGN(const Bytes answer, co_await stream.recv.read_to_end(1024), "reading the server's digest");
  done = true;
  sample(connection);
  say(std::format("uploaded={}", text_of(answer)));
  co_return Result<>{};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    complain("usage: quic_upload HOST PORT PIN BYTES");
    return 2;
  }
  const auto server = SocketAddress::parse(std::format("{}:{}", argv[1], argv[2]));
  const auto total = parse_number<uint64_t>(argv[4]);
  if (!server || !total) return 2;
  const TimerPrecision precise;
  auto identity = crypto::make_client_certificate();
  if (!identity) {
    complain(identity.error().chain());
    return 1;
  }
  const auto settings = TransportTuning::of(env::process_settings());
  auto config = client_config_with_identity("tavrel-media/1", argv[3], *identity, shared_transport_config(settings));
  if (!config) {
    complain(config.error().chain());
    return 1;
  }
  asio::io_context runtime;
  auto endpoint = make_endpoint(runtime.get_executor(), std::move(*config),
                                SocketAddress::unspecified(SocketAddress::Family::V4), settings);
  if (!endpoint) {
    complain(endpoint.error().chain());
    return 1;
  }
  return drivers::run_to_end(runtime, upload(std::move(*endpoint), *server, *total), 120s, "the upload took too long");
}
