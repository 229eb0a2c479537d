#include "transport/relay/control_messages.hpp"

#include <algorithm>

#include "common/base/text.hpp"
#include "transport/quic/framing.hpp"

namespace tavrel::quic {

void read_json(json::Reader& reader, SocketAddress& address) {
  const json::Reader before = reader;
  const std::string text = reader.read_string("a socket address");
  const auto parsed = SocketAddress::parse(text);
  if (!parsed) before.refuse(std::format("invalid socket address syntax: {}", in_quotes(text)));
  address = *parsed;
}

void write_json(json::Writer& writer, const SocketAddress& address) { writer.string(address.text()); }

}  // namespace tavrel::quic

namespace tavrel::relay {

json::Names<RelayRole> json_names(RelayRole) { return {{"Host", RelayRole::Host}, {"Client", RelayRole::Client}}; }

std::string IpAddress::text() const {
  if (v4) return std::format("{}.{}.{}.{}", octets[0], octets[1], octets[2], octets[3]);
  std::array<uint16_t, 8> groups{};
  for (size_t i = 0; i < groups.size(); ++i) groups[i] = load_be<uint16_t>(&octets[2 * i]);
  // The longest run of two or more zero groups, the first of equals, becomes "::".
  size_t run_start = groups.size();
  size_t run_length = 1;
  for (size_t i = 0; i < groups.size();) {
    size_t end = i;
    while (end < groups.size() && groups[end] == 0) ++end;
    if (end - i > run_length) run_start = i, run_length = end - i;
    i = std::max(end, i + 1);
  }
  std::string text;
  for (size_t i = 0; i < groups.size(); ++i) {
    if (i == run_start) {
      text += "::";
      i += run_length - 1;
      continue;
    }
    if (!text.empty() && !text.ends_with(':')) text += ':';
    text += std::format("{:x}", groups[i]);
  }
  return text;
}

void write_json(json::Writer& writer, const IpAddress& address) { writer.string(address.text()); }

// Every field is always written, in this order, an absent address as null.
json::Record<HelloRequest> HelloRequest::json_record() {
  using R = HelloRequest;
  return {
      "struct variant RelayRequest::Hello",
      {json::required("session", &R::session), json::required("token", &R::token), json::required("role", &R::role)}};
}

json::Record<AllocateRequest> AllocateRequest::json_record() {
  using R = AllocateRequest;
  return {"struct variant RelayRequest::Allocate",
          {json::required("session", &R::session), json::required("token", &R::token),
           json::required("ttl_ms", &R::ttl_ms), json::required("client_ip", &R::client_ip),
           json::required("host_ip", &R::host_ip), json::required("secret", &R::secret)}};
}

json::Record<StatsRequest> StatsRequest::json_record() {
  return {"struct variant RelayRequest::Stats", {json::required("secret", &StatsRequest::secret)}};
}

json::Record<EndRequest> EndRequest::json_record() {
  return {"struct variant RelayRequest::End",
          {json::required("session", &EndRequest::session), json::required("secret", &EndRequest::secret)}};
}

json::Record<AllocateBoundRequest> AllocateBoundRequest::json_record() {
  using R = AllocateBoundRequest;
  return {
      "struct variant RelayRequest::AllocateBound",
      {json::required("session", &R::session), json::required("token", &R::token), json::required("ttl_ms", &R::ttl_ms),
       json::required("client_key", &R::client_key), json::required("client_ip", &R::client_ip),
       json::required("host_ip", &R::host_ip), json::required("secret", &R::secret)}};
}

json::Record<Ready> Ready::json_record() {
  return {"struct variant RelayReply::Ready",
          {json::required("datagrams", &Ready::datagrams), json::defaulted("reflexive", &Ready::reflexive),
           json::defaulted("stun_port", &Ready::stun_port)}};
}

json::Record<Rejected> Rejected::json_record() {
  return {"struct variant RelayReply::Rejected", {json::required("reason", &Rejected::reason)}};
}

json::Record<RelayRuntimeStats> RelayRuntimeStats::json_record() {
  using S = RelayRuntimeStats;
  return {
      "struct RelayRuntimeStats",
      {json::required("active_sessions", &S::active_sessions), json::required("total_sessions", &S::total_sessions),
       json::required("bytes_forwarded", &S::bytes_forwarded),
       json::defaulted("dgrams_forwarded", &S::dgrams_forwarded), json::defaulted("dgrams_dropped", &S::dgrams_dropped),
       json::defaulted("dgram_queue_peak", &S::dgram_queue_peak),
       json::defaulted("dgram_queue_depth", &S::dgram_queue_depth)}};
}

Result<Bytes> encode_relay_request(const RelayRequest& request) { return quic::control_frame(json::to_text(request)); }

Result<RelayReply> decode_relay_reply(ByteView body) {
  return json::parse<RelayReply>(text_of(body), json::Skipping::Bounded);
}

}  // namespace tavrel::relay
