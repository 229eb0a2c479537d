#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/json.hpp"
#include "transport/quic/socket_address.hpp"

// What a relay client and the relay say on the relay connection's control stream, one JSON value per control
// frame. The viewer writes one Hello and reads one reply; the other requests are the relay's operators' and are
// written all the same.
namespace tavrel::relay {

enum class RelayRole { Host, Client };
json::Names<RelayRole> json_names(RelayRole);

// An IP address without a port, written in its standard text form: dotted IPv4, or IPv6 as RFC 5952 has it.
struct IpAddress {
  std::array<uint8_t, 16> octets{};  // the first 4 for IPv4
  bool v4 = true;

  std::string text() const;
  bool operator==(const IpAddress&) const = default;
};
void write_json(json::Writer& writer, const IpAddress& address);

struct HelloRequest {
  static constexpr std::string_view json_variant = "Hello";
  std::string session;
  std::string token;  // the media token: a secret
  RelayRole role = RelayRole::Client;
  static json::Record<HelloRequest> json_record();
};

struct AllocateRequest {
  static constexpr std::string_view json_variant = "Allocate";
  std::string session;
  std::string token;
  uint64_t ttl_ms = 0;
  std::optional<IpAddress> client_ip;
  std::optional<IpAddress> host_ip;
  std::string secret;
  static json::Record<AllocateRequest> json_record();
};

struct StatsRequest {
  static constexpr std::string_view json_variant = "Stats";
  std::string secret;
  static json::Record<StatsRequest> json_record();
};

struct EndRequest {
  static constexpr std::string_view json_variant = "End";
  std::string session;
  std::string secret;
  static json::Record<EndRequest> json_record();
};

struct AllocateBoundRequest {
  static constexpr std::string_view json_variant = "AllocateBound";
  std::string session;
  std::string token;
  uint64_t ttl_ms = 0;
  std::string client_key;
  std::optional<IpAddress> client_ip;
  std::optional<IpAddress> host_ip;
  std::string secret;
  static json::Record<AllocateBoundRequest> json_record();
};

using RelayRequest = std::variant<HelloRequest, AllocateRequest, StatsRequest, EndRequest, AllocateBoundRequest>;

// The relay admitted the connection.
struct Ready {
  static constexpr std::string_view json_variant = "Ready";
  bool datagrams = false;                        // whether it forwards QUIC datagrams, which the tunnel needs
  std::optional<quic::SocketAddress> reflexive;  // where it sees this computer's packets come from
  std::optional<uint16_t> stun_port;             // its second port, which answers STUN binding requests
  static json::Record<Ready> json_record();
  bool operator==(const Ready&) const = default;
};

struct Rejected {
  static constexpr std::string_view json_variant = "Rejected";
  std::string reason;  // the relay's own text
  static json::Record<Rejected> json_record();
  bool operator==(const Rejected&) const = default;
};

struct RelayRuntimeStats {
  static constexpr std::string_view json_variant = "Stats";
  static constexpr bool json_newtype = true;
  uint64_t active_sessions = 0;
  uint64_t total_sessions = 0;
  uint64_t bytes_forwarded = 0;
  uint64_t dgrams_forwarded = 0;
  uint64_t dgrams_dropped = 0;
  uint64_t dgram_queue_peak = 0;
  uint64_t dgram_queue_depth = 0;
  static json::Record<RelayRuntimeStats> json_record();
  bool operator==(const RelayRuntimeStats&) const = default;
};

using RelayReply = std::variant<Ready, Rejected, RelayRuntimeStats>;

// The whole control frame of a request, or the framing's TooLarge.
Result<Bytes> encode_relay_request(const RelayRequest& request);

// One control frame's body as a reply; white space may follow the value, nothing else.
Result<RelayReply> decode_relay_reply(ByteView body);

}  // namespace tavrel::relay

// A socket address in JSON is its text, "192.0.2.1:443" or "[2001:db8::1]:443"; an IPv4-mapped one reads as IPv4.
namespace tavrel::quic {
void read_json(json::Reader& reader, SocketAddress& address);
void write_json(json::Writer& writer, const SocketAddress& address);
}  // namespace tavrel::quic
