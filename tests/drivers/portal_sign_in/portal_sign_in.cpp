// Signs in to a portal through the browser, as the account does, and uses the session once:
//   portal_sign_in ORIGIN keep|once [LOGIN_HINT]
// On success it lists the portal's desktops with the session's proof and prints one line:
//   signed in tenant=<tenant> subject=<subject> key=<store of the device key> kept=yes|no desktops=<count>
// then signs out. A failure prints its sentence on standard error, with exit code 1. The log goes to standard
// error at every level, so that a test can look at all of it.
#include <atomic>
#include <string>

#include "common/base/log.hpp"
#include "common/base/process.hpp"
#include "desktop/portal/browser_sign_in.hpp"
#include "desktop/portal/device_key.hpp"
#include "desktop/portal/portal_calls.hpp"

namespace tavrel {
namespace {

std::string key_store(const std::optional<std::string>& reference) {
  if (!reference) return "none";
  return reference->substr(0, reference->find(':'));
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.size() < 3 || arguments.size() > 4 || (arguments[2] != "keep" && arguments[2] != "once")) {
    write_stderr("usage: portal_sign_in ORIGIN keep|once [LOGIN_HINT]\n");
    return 2;
  }
  log::install(*log::Filter::parse("trace"), {{[](std::string_view line) { write_stderr(std::string(line) + "\n"); }}});
  const auto https = portal::system_https_client();
  const std::atomic<bool> cancel = false;
  portal::device_key::MemoryKeys keys;
  const auto hint = arguments.size() == 4 ? std::optional<std::string_view>(arguments[3]) : std::nullopt;
  const auto session = portal::browser_sign_in(arguments[1], portal::Pkce::create(), cancel, arguments[2] == "keep",
                                               hint, *https, {portal::open_in_browser}, keys);
  if (!session) {
    write_stderr(session.error().chain() + "\n");
    return 1;
  }
  const auto desktops = portal::hosts(*session, *https, keys);
  if (!desktops) {
    write_stderr(desktops.error().text() + "\n");
    return 1;
  }
  write_stdout(std::format("signed in tenant={} subject={} key={} kept={} desktops={}\n", session->tenant,
                           session->subject, key_store(session->device_key),
                           portal::KeptSignIn::from_session(*session) ? "yes" : "no", desktops->size()));
  const auto ended = portal::sign_out(*session, false, *https, keys);
  if (session->device_key) portal::device_key::discard(keys, *session->device_key);
  if (!ended) {
    write_stderr(ended.error().chain() + "\n");
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace tavrel

int main() { return tavrel::run(tavrel::process_arguments()); }
