#include "desktop/portal/session_identity.hpp"

#include <format>

#include "common/base/encoding.hpp"
#include "common/ticket/identity_line.hpp"

namespace tavrel::portal::session_identity {

std::string identity_line(const crypto::ClientIdentity& identity) {
  return std::format("{} {} {}", ticket::kIdentityTag, to_hex(identity.certificate), to_hex(identity.private_key));
}

}  // namespace tavrel::portal::session_identity
