#pragma once

#include <string>

#include "common/crypto/client_identity.hpp"

// The client identity of one portal connect, as a line that travels with the ticket link it belongs to until the
// window hands both to the viewer. It never touches the disk.
namespace tavrel::portal::session_identity {

// "tavrel-identity/1 <certificate DER> <PKCS#8 key DER>", in lower-case hexadecimal.
std::string identity_line(const crypto::ClientIdentity& identity);

}  // namespace tavrel::portal::session_identity
