// The capture command's path, from the broker to the PNG files, built natively so that the sanitizers watch the
// session code against the test deployment. Arguments as the viewer's capture command takes them: broker-address
// tenant credential desktop out.png. The log goes to standard output, the command's texts to standard error.

#include <cstdio>
#include <format>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "common/crypto/trust_roots.hpp"
#include "common/env/settings.hpp"
#include "transport/quic/socket_address.hpp"
#include "viewer/capture/capture_command.hpp"

using namespace tavrel;

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fputs("usage: session_capture BROKER TENANT CREDENTIAL DESKTOP OUT.png\n", stderr);
    return 2;
  }
  const auto broker = quic::SocketAddress::parse(argv[1]);
  if (!broker) {
    std::fputs(std::format("bad broker address {}\n", argv[1]).c_str(), stderr);
    return 2;
  }
  log::install(log::Filter::from_environment(), {log::console()});
  const env::Settings& settings = env::process_settings();
  const crypto::TrustRoots roots(settings.tls_roots);
  const auto captured = capture::run_capture_command(roots, settings, session::SessionSettings::of(settings),
                                                     {.broker = *broker,
                                                      .tenant = argv[2],
                                                      .credential = argv[3],
                                                      .desktop = argv[4],
                                                      .output = to_path(argv[5]),
                                                      .settings = capture::CaptureSettings::of(settings)});
  if (!captured) {
    std::fputs(std::format("{}\n", captured.error().chain()).c_str(), stderr);
    return 1;
  }
  return 0;
}
