// Starts the local link's log line, as the first UDP socket does, and ends at once: a program may end while the line
// is still being worked out, and its end must not wait for ever.
#include "common/base/log.hpp"
#include "transport/quic/link_report.hpp"

using namespace tavrel;

int main() {
  log::install(log::Filter::parse("info").value(), {log::console()});
  quic::log_link_once();
  return 0;
}
