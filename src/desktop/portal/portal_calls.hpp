#pragma once

#include <string>
#include <string_view>

#include "common/base/error.hpp"
#include "desktop/portal/answers.hpp"
#include "desktop/portal/device_key.hpp"
#include "desktop/portal/https.hpp"
#include "desktop/portal/requests.hpp"

// The calls of a signed-in session, sent over HTTPS with the device key's proof; a key of memory is looked up in the
// `keys` it was made in. Each blocks its thread for up to the portal's time limit; the account runs them on workers.
namespace tavrel::portal {

inline constexpr Duration kPortalLimit = 20s;

// The answer whatever its status, or a sentence that says why none came. `portal` only names it in that sentence.
Result<PortalAnswer> send(const PortalRequest& request, std::string_view portal, const HttpsClient& https);
// With the "Tavrel-Proof" header when the session has a device key; a key that will not sign ends the sign-in.
Ended<PortalAnswer> send_proved(const PortalRequest& request, const Session& session, const HttpsClient& https,
                                const device_key::MemoryKeys& keys);

Ended<Session> renew(const Session& session, const HttpsClient& https, const device_key::MemoryKeys& keys);
Ended<Session> refresh(const KeptSignIn& kept, const HttpsClient& https, const device_key::MemoryKeys& keys);
Ended<std::vector<Desktop>> hosts(const Session& session, const HttpsClient& https, const device_key::MemoryKeys& keys);
// A ticket link made with a fresh client identity leaves the identity line kept under the link.
Ended<ConnectOutcome> connect(const Session& session, std::string_view desktop_id, const HttpsClient& https,
                              const device_key::MemoryKeys& keys);
Result<> sign_out(const Session& session, bool closing, const HttpsClient& https, const device_key::MemoryKeys& keys);

// application/x-www-form-urlencoded, pairs in order.
std::string form_encode(const std::vector<NamedText>& fields);

}  // namespace tavrel::portal
