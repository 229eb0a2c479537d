#pragma once

#include <string>

namespace tavrel::webauthn {

// A refused security-key call as the page sees it: the DOMException that the desktop's browser raises.
struct DomError {
  std::string name;  // "NotAllowedError", "SecurityError", "InvalidStateError", "NotSupportedError", ...
  std::string message;

  bool operator==(const DomError&) const = default;
};

inline DomError not_allowed(std::string message) { return {"NotAllowedError", std::move(message)}; }

}  // namespace tavrel::webauthn
