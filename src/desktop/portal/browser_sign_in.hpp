#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string_view>

#include "common/base/error.hpp"
#include "common/base/time.hpp"
#include "desktop/portal/device_key.hpp"
#include "desktop/portal/https.hpp"
#include "desktop/portal/links.hpp"
#include "desktop/portal/pkce.hpp"
#include "desktop/portal/session.hpp"

// Signing in through the person's browser: the portal's page is opened with a PKCE challenge, the browser comes back
// to a one-shot listener on loopback with a code, and the code and verifier are exchanged for a session whose
// requests a fresh device key proves. Blocking for as long as the person takes, up to the browser's time; the
// account runs it on a worker and sets the cancel flag from the window's thread.
namespace tavrel::portal {

inline constexpr Duration kBrowserWait = 300s;

struct BrowserSide {
  std::function<Result<>(const OpenableLink&)> open;  // open_in_browser in the program
  Duration wait = kBrowserWait;
};

// The session, or the sentence for the person. A device key made for a sign-in that then fails is gone again.
// `keep` asks for a key that the computer keeps, so that the sign-in can outlive this run; a key that is not kept
// there is made in `keys`.
Result<Session> browser_sign_in(std::string_view origin, const Pkce& pkce, const std::atomic<bool>& cancel, bool keep,
                                std::optional<std::string_view> login_hint, const HttpsClient& https,
                                const BrowserSide& browser, device_key::MemoryKeys& keys);

}  // namespace tavrel::portal
