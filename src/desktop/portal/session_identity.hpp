#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/crypto/client_identity.hpp"

// The client identity of one portal connect, held in memory under the ticket link it belongs to until the window
// hands both to the viewer. It never touches the disk. Any thread: the store has one lock.
namespace tavrel::portal::session_identity {

inline constexpr size_t kKeptIdentities = 16;

// "tavrel-identity/1 <certificate DER> <PKCS#8 key DER>", in lower-case hexadecimal.
std::string identity_line(const crypto::ClientIdentity& identity);

// A newer line under the same link replaces the older; past the limit the oldest go.
void remember(std::string link, std::string line);
// The line kept under exactly this link, once.
std::optional<std::string> take(std::string_view link);

}  // namespace tavrel::portal::session_identity
