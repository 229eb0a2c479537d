// Stands in for the viewer that the desktop program starts: takes the ticket on standard input as the viewer does
// ("open -"), and ends as the ticket's desktop name says, printing what the viewer would in that case:
//   clean   names its host as a granted session does, and exits with 0
//   error   reports an error with its causes, and exits with 1
//   panic   crashes, and exits with 101
//   silent  exits with 3 and says nothing
//   folder  reports the folder it was started in as an error, and exits with 1
// Any other name, or a ticket that does not read, ends with 2.
#include <filesystem>
#include <string>

#include "common/base/encoding.hpp"
#include "common/base/process.hpp"
#include "common/base/text.hpp"
#include "common/ticket/descriptor.hpp"
#include "common/ticket/identity_line.hpp"
#include "common/ticket/signed_ticket.hpp"

namespace tavrel {
namespace {

constexpr size_t kMostInput = 1024 * 1024;

std::optional<ticket::VeskDescriptor> descriptor_on_input() {
  const auto input = read_stdin(kMostInput);
  if (!input) return std::nullopt;
  const auto envelope = ticket::parse_ticket_text(ticket::split_handed_over(*input).ticket);
  if (!envelope) return std::nullopt;
  const auto payload = from_base64url(envelope->payload);
  if (!payload) return std::nullopt;
  auto descriptor = ticket::read_descriptor(*payload);
  if (!descriptor) return std::nullopt;
  return *std::move(descriptor);
}

int act(const ticket::VeskDescriptor& descriptor) {
  const std::string how = descriptor.desktop_name.value_or("");
  if (how == "clean") {
    write_stdout(
        std::format("2026-12-08T05:17:10.000000Z  INFO vesk_session: session granted; opening media "
                    "session={} host={} relay=none attempt=1 max_fps=30\n",
                    descriptor.session, descriptor.host));
    return 0;
  }
  if (how == "error") {
    write_stdout("2026-12-08T05:17:10.000000Z  WARN vesk_quic: udp: could not size the buffer\n");
    write_stderr("Error: could not reach the host\n\nCaused by:\n    0: the relay refused the session\n");
    return 1;
  }
  if (how == "panic") {
    write_stderr("thread 'main' panicked at src/viewer/window.cpp:12:5:\nthe window vanished\n");
    return 101;
  }
  if (how == "silent") return 3;
  if (how == "folder") {
    write_stderr(std::format("Error: it ran in {}\n", path_text(std::filesystem::current_path())));
    return 1;
  }
  return 2;
}

}  // namespace
}  // namespace tavrel

int main() {
  const auto arguments = tavrel::process_arguments();
  if (arguments.size() != 3 || arguments[1] != "open" || arguments[2] != "-") return 2;
  const auto descriptor = tavrel::descriptor_on_input();
  return descriptor ? tavrel::act(*descriptor) : 2;
}
