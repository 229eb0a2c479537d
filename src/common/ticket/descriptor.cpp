#include "common/ticket/descriptor.hpp"

namespace tavrel::ticket {

json::Names<AddressFamily> json_names(AddressFamily) { return {{"v4", AddressFamily::V4}, {"v6", AddressFamily::V6}}; }

// The field order is also the order of the array form, whose first seven places are required.
json::Record<VeskDescriptor> VeskDescriptor::json_record() {
  using D = VeskDescriptor;
  return {
      "struct VeskDescriptor",
      {json::required("session", &D::session), json::required("host", &D::host), json::required("desktop", &D::desktop),
       json::required("media_token", &D::media_token), json::optional("relay_endpoint", &D::relay_endpoint),
       json::required("via_relay", &D::via_relay), json::required("expires_at_unix_ms", &D::expires_at_unix_ms),
       json::defaulted("host_cert_sha256", &D::host_cert_sha256), json::defaulted("p2p", &D::p2p),
       json::defaulted("p2p_local", &D::p2p_local), json::defaulted("relay_family", &D::relay_family),
       json::defaulted("relay_tunnel", &D::relay_tunnel), json::defaulted("desktop_name", &D::desktop_name)}};
}

Result<VeskDescriptor> read_descriptor(ByteView json) { return json::parse<VeskDescriptor>(text_of(json)); }

}  // namespace tavrel::ticket
