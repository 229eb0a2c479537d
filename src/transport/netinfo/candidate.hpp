#pragma once

#include <cstdint>
#include <format>
#include <string>

#include "transport/quic/socket_address.hpp"

// This computer's and a peer's addresses for a direct path, and which of them can carry one.
namespace tavrel::netinfo {

using quic::SocketAddress;

// Ordered: a pair of host candidates is tried before one that needs a NAT's mapping.
enum class CandidateKind : uint8_t {
  Host = 0,             // an address of this computer
  ServerReflexive = 1,  // where a server (the relay) saw this computer
  PeerReflexive = 2,    // where the peer's probes came from
};

struct Candidate {
  CandidateKind kind = CandidateKind::Host;
  SocketAddress addr;

  friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Two candidates of the same address family: ours and the peer's.
struct CandidatePair {
  Candidate local;
  Candidate remote;

  friend bool operator==(const CandidatePair&, const CandidatePair&) = default;
};

// No port, or an address that no peer can send to: unspecified, broadcast, link-local or multicast (an IPv4-mapped
// address is judged by its IPv4 address). Loopback and private addresses are usable.
bool is_usable(const SocketAddress& address);

// 127.0.0.0/8, ::1, or an IPv4-mapped address in 127.0.0.0/8.
bool is_loopback(const SocketAddress& address);

std::string_view kind_name(CandidateKind kind);

}  // namespace tavrel::netinfo

// "host 192.0.2.1:5000", for the log.
template <>
struct std::formatter<tavrel::netinfo::Candidate> : std::formatter<std::string> {
  template <class Context>
  auto format(const tavrel::netinfo::Candidate& candidate, Context& context) const {
    return std::formatter<std::string>::format(
        std::format("{} {}", tavrel::netinfo::kind_name(candidate.kind), candidate.addr), context);
  }
};

// "host 10.0.0.2:5000 -> srflx 198.51.100.7:40000"
template <>
struct std::formatter<tavrel::netinfo::CandidatePair> : std::formatter<std::string> {
  template <class Context>
  auto format(const tavrel::netinfo::CandidatePair& pair, Context& context) const {
    return std::formatter<std::string>::format(std::format("{} -> {}", pair.local, pair.remote), context);
  }
};
