#include "transport/netinfo/candidate.hpp"

#include <algorithm>

namespace tavrel::netinfo {
namespace {

bool usable_v4(const uint8_t* ip) {
  const bool unspecified = std::all_of(ip, ip + 4, [](uint8_t byte) { return byte == 0; });
  const bool broadcast = std::all_of(ip, ip + 4, [](uint8_t byte) { return byte == 0xFF; });
  const bool link_local = ip[0] == 169 && ip[1] == 254;
  const bool multicast = (ip[0] & 0xF0) == 224;
  return !(unspecified || broadcast || link_local || multicast);
}

bool usable_v6(const std::array<uint8_t, 16>& ip) {
  const bool unspecified = std::ranges::all_of(ip, [](uint8_t byte) { return byte == 0; });
  const bool multicast = ip[0] == 0xFF;
  const bool link_local = ip[0] == 0xFE && (ip[1] & 0xC0) == 0x80;
  return !(unspecified || multicast || link_local);
}

}  // namespace

bool is_usable(const SocketAddress& address) {
  if (address.port == 0) return false;
  const SocketAddress plain = address.unmapped();
  if (plain.family == SocketAddress::Family::V4) return usable_v4(plain.ip.data());
  return usable_v6(plain.ip);
}

bool is_loopback(const SocketAddress& address) {
  const SocketAddress plain = address.unmapped();
  if (plain.family == SocketAddress::Family::V4) return plain.ip[0] == 127;
  return std::all_of(plain.ip.begin(), plain.ip.end() - 1, [](uint8_t byte) { return byte == 0; }) && plain.ip[15] == 1;
}

std::string_view kind_name(CandidateKind kind) {
  switch (kind) {
    case CandidateKind::Host:
      return "host";
    case CandidateKind::ServerReflexive:
      return "srflx";
    case CandidateKind::PeerReflexive:
      return "prflx";
  }
  return "unknown";
}

}  // namespace tavrel::netinfo
