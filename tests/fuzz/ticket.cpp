// A ticket as a link, a file or standard input brings it, and the descriptor inside it.
#include "common/base/encoding.hpp"
#include "common/ticket/descriptor.hpp"
#include "common/ticket/signed_ticket.hpp"
#include "fuzz/fuzz_target.hpp"

namespace tavrel::ticket {
namespace {

// What was read, written again, reads as the same.
template <class T>
void check_round_trip(const T& value) {
  const std::string text = json::to_text(value);
  auto again = json::parse<T>(text);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(json::to_text(*again) == text);
}

}  // namespace
}  // namespace tavrel::ticket

TAVREL_FUZZ_TARGET(ticket) {
  using namespace tavrel::ticket;
  const std::string_view text = tavrel::text_of(input);
  auto ticket = parse_ticket_text(text);
  if (ticket) {
    FUZZ_CHECK(ticket->v == 1);
    check_round_trip(*ticket);
    if (auto payload = tavrel::from_base64url(ticket->payload)) {
      if (auto descriptor = read_descriptor(*payload)) check_round_trip(*descriptor);
    }
  } else {
    FUZZ_CHECK(!ticket.error().text().empty());
  }
  if (auto descriptor = read_descriptor(input)) check_round_trip(*descriptor);
}
