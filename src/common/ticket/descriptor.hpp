#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/json.hpp"

namespace tavrel::ticket {

// The address family of a relay connection.
enum class AddressFamily { V4, V6 };
json::Names<AddressFamily> json_names(AddressFamily);

// What a ticket says about one granted session. Made only by read_descriptor and never changed after; texts are
// as the JSON gives them, untrimmed and unchecked.
struct VeskDescriptor {
  std::string session;
  std::string host;
  std::string desktop;
  std::string media_token;
  std::optional<std::string> relay_endpoint;  // "host:port"
  bool via_relay = false;
  uint64_t expires_at_unix_ms = 0;
  std::optional<std::string> host_cert_sha256;  // the host's certificate pin, in whatever form the portal wrote
  bool p2p = true;
  bool p2p_local = false;
  std::optional<AddressFamily> relay_family;
  bool relay_tunnel = false;
  std::optional<std::string> desktop_name;

  static json::Record<VeskDescriptor> json_record();
};

// The descriptor's JSON, as an object or as the array of its fields in order. The failure's text is the JSON
// reader's, for nobody to show.
Result<VeskDescriptor> read_descriptor(ByteView json);

}  // namespace tavrel::ticket
