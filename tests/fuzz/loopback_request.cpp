// What a browser, or anything else on this computer, sends to the sign-in's loopback listener: the request's head,
// and the callback that its target may be.
#include "desktop/portal/browser_return.hpp"
#include "desktop/portal/loopback_listener.hpp"
#include "fuzz/fuzz_target.hpp"

TAVREL_FUZZ_TARGET(loopback_request) {
  using namespace tavrel::portal;
  constexpr std::string_view kState = "k3Jd9aQ0zXw";
  const BrowserRequest request = read_request_line(tavrel::text_of(input));
  FUZZ_CHECK(request.method.find(' ') == std::string::npos && request.target.find(' ') == std::string::npos);
  const CallbackOutcome outcome = read_callback(request.target, kState);
  if (const auto* returned = std::get_if<CodeReturned>(&outcome)) {
    FUZZ_CHECK(request.target.contains(std::string("state=").append(kState)));
    FUZZ_CHECK(!returned->code.empty());
  }
  // The same text as the signed-in link brings it.
  (void)read_callback(tavrel::text_of(input), kState);
}
