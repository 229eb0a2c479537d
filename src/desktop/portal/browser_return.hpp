#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace tavrel::portal {

// What the browser's request to the loopback listener, or the signed-in link, says about the sign-in.
struct CodeReturned {
  std::string code;
  bool operator==(const CodeReturned&) const = default;
};
struct SignInCancelled {
  bool operator==(const SignInCancelled&) const = default;
};
struct NotAReturn {
  bool operator==(const NotAReturn&) const = default;
};
using CallbackOutcome = std::variant<CodeReturned, SignInCancelled, NotAReturn>;

// Reads "/callback?..." or "tavrel://signed-in?...". Nothing is percent-decoded, and a state other than ours
// makes the request no return at all, whatever else it says.
CallbackOutcome read_callback(std::string_view target, std::string_view expected_state);

}  // namespace tavrel::portal
