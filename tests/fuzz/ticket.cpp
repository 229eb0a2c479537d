// A ticket as a link, a file or standard input brings it, and the descriptor inside it.
#include "common/base/encoding.hpp"
#include "common/ticket/descriptor.hpp"
#include "common/ticket/signed_ticket.hpp"
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_checks.hpp"

namespace tavrel::ticket {}  // namespace tavrel::ticket

TAVREL_FUZZ_TARGET(ticket) {
  using namespace tavrel::ticket;
  const std::string_view text = tavrel::text_of(input);
  auto ticket = parse_ticket_text(text);
  if (ticket) {
    FUZZ_CHECK(ticket->v == 1);
    tavrel::fuzz::check_json_round_trip(*ticket);
    if (auto payload = tavrel::from_base64url(ticket->payload)) {
      if (auto descriptor = read_descriptor(*payload)) tavrel::fuzz::check_json_round_trip(*descriptor);
    }
  } else {
    FUZZ_CHECK(!ticket.error().text().empty());
  }
  if (auto descriptor = read_descriptor(input)) tavrel::fuzz::check_json_round_trip(*descriptor);
}
