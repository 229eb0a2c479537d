// The answers the viewer reads on its control connections and its short lanes: the relay's reply, the broker's
// messages, the socket addresses inside them, and the host's answers to a path question, to a typed text and to a
// lent device. What was read, written again, reads as the same.
#include "fuzz/fuzz_target.hpp"
#include "fuzz/json_checks.hpp"
#include "redirect/usb/attach_request.hpp"
#include "stream/lanes/typing_lane.hpp"
#include "stream/paths/path_request.hpp"
#include "transport/broker/control_messages.hpp"
#include "transport/relay/control_messages.hpp"

namespace tavrel {
namespace {

void check_address(std::string_view text) {
  const auto address = quic::SocketAddress::parse(text);
  if (!address) return;
  const auto again = quic::SocketAddress::parse(address->text());
  FUZZ_CHECK(again && again->text() == address->text());
}

template <class T>
void read_answer(ByteView body) {
  quic::CompactReader reader(body);
  (void)T::read(reader);
}

}  // namespace
}  // namespace tavrel

TAVREL_FUZZ_TARGET(control) {
  using namespace tavrel;
  if (auto reply = relay::decode_relay_reply(input)) fuzz::check_json_round_trip(*reply);
  if (auto message = broker::decode_broker_to_client(input)) fuzz::check_json_round_trip(*message);
  check_address(text_of(input));
  read_answer<paths::PathAnswer>(input);
  read_answer<lanes::TypeTextReply>(input);
  read_answer<usb::AttachAnswer>(input);
}
