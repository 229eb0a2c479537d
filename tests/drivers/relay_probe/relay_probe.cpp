// Reaches the deployment's relay or broker as the viewer does and says what came of it on standard output, one
// fact a line; a failure goes to standard error with exit code 1. The relay's log lines go to standard output too.
//   relay_probe relay ENDPOINT SESSION TOKEN [identity] [V4|V6]
//   relay_probe broker ADDRESS TENANT CREDENTIAL DESKTOP
// The roots come from TAVREL_TLS_ROOTS.

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <cstdio>
#include <vector>

#include "common/base/log.hpp"
#include "common/crypto/client_identity.hpp"
#include "common/crypto/trust_roots.hpp"
#include "common/env/settings.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/timer_precision.hpp"
#include "transport/broker/broker_client.hpp"
#include "transport/relay/relay_client.hpp"

using namespace tavrel;

namespace {

void say(std::string_view line) {
  std::fputs(std::format("{}\n", line).c_str(), stdout);
  std::fflush(stdout);
}

void complain(std::string_view line) { std::fputs(std::format("{}\n", line).c_str(), stderr); }

Task<Result<>> reach_relay(const crypto::TrustRoots& roots, relay::RelayDial dial, quic::TransportTuning settings) {
  CO_TRY_ASSIGN(auto session,
                co_await relay::connect_relay(co_await asio::this_coro::executor, roots, dial, std::move(settings)));
  say(std::format("ready datagrams={} reflexive={}", session.datagrams, log::show(session.reflexive)));
  if (session.nat) {
    say(std::format("nat mapping={} via_main={} via_alt={}", nat::name_of(session.nat->mapping), session.nat->via_main,
                    log::show(session.nat->via_alt)));
  } else {
    say("nat none");
  }
  co_return Result<>{};
}

Task<Result<>> reach_broker(const crypto::TrustRoots& roots, quic::TransportTuning settings,
                            quic::SocketAddress address, std::string tenant, std::string credential,
                            std::string desktop) {
  CO_TRY_ASSIGN(auto broker, co_await broker::connect_broker(roots, address, std::move(tenant), std::move(credential),
                                                             std::move(settings)));
  say("authenticated");
  CO_TRY_ASSIGN(const auto grant, co_await broker::request_session(broker, std::move(desktop)));
  say(std::format("granted session={} desktop={}", grant.session, grant.desktop));
  CO_TRY(co_await broker::release_session(std::move(broker)));
  say("released");
  co_return Result<>{};
}

void describe_failure(const Error& error) {
  if (const auto* rejected = error.find<relay::RelayRejected>())
    say(std::format("rejected reason={}", rejected->reason));
  if (const auto* refused = error.find<broker::BrokerRefused>()) {
    say(std::format("refused code={} during={}", json::name_of(refused->code),
                    refused->during == broker::BrokerPhase::Authenticate ? "Authenticate" : "Session"));
  }
  complain(error.chain());
}

Result<Task<Result<>>> plan(const std::vector<std::string>& words, const crypto::TrustRoots& roots,
                            const quic::TransportTuning& settings) {
  if (words.size() >= 4 && words[0] == "relay") {
    relay::RelayDial dial{.session = words[2], .token = words[3], .endpoint = words[1]};
    for (size_t i = 4; i < words.size(); ++i) {
      if (words[i] == "identity") {
        dial.identity = TRY(crypto::make_client_certificate());
        say(std::format("client-sha256={}", dial.identity->certificate_sha256));
      }
      if (words[i] == "V4") dial.relay_family = relay::AddressFamily::V4;
      if (words[i] == "V6") dial.relay_family = relay::AddressFamily::V6;
    }
    return reach_relay(roots, std::move(dial), settings);
  }
  if (words.size() == 5 && words[0] == "broker") {
    const auto address = quic::SocketAddress::parse(words[1]);
    if (!address) return fail("not a socket address: {}", words[1]);
    return reach_broker(roots, settings, *address, words[2], words[3], words[4]);
  }
  return fail(
      "usage: relay_probe relay ENDPOINT SESSION TOKEN [identity] [V4|V6] | broker ADDRESS TENANT CREDENTIAL DESKTOP");
}

}  // namespace

int main(int argc, char** argv) {
  log::install(log::Filter::parse("debug").value(), {log::console()});
  const TimerPrecision precise;
  const env::Settings& settings = env::process_settings();
  const crypto::TrustRoots roots(settings.tls_roots);
  auto task = plan(std::vector<std::string>(argv + 1, argv + argc), roots, quic::TransportTuning::of(settings));
  if (!task) {
    complain(task.error().chain());
    return 2;
  }
  asio::io_context runtime;
  std::optional<std::optional<Result<>>> outcome;
  asio::co_spawn(runtime, within(30s, std::move(*task)), [&](std::exception_ptr, std::optional<Result<>> done) {
    outcome = std::move(done);
    runtime.stop();
  });
  runtime.run();
  if (!outcome || !*outcome) {
    complain("the probe took too long");
    return 1;
  }
  if (!**outcome) {
    describe_failure((*outcome)->error());
    return 1;
  }
  return 0;
}
