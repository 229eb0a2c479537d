#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "redirect/webauthn/request.hpp"
#include "transport/quic/compact.hpp"

// The security-key lane's two messages, each a frame of the compact layout.
namespace tavrel::webauthn {

// The largest frame body the desktop may send; exactly this much is read.
inline constexpr uint32_t kLargestLaneFrame = 98'304;

// Desktop to viewer.
struct CallRequest {
  uint32_t id;
  CallKind kind;
  std::string json;
};
struct CallCancel {
  uint32_t id;
};
struct ToClient {
  std::variant<CallRequest, CallCancel> message;
  static Result<ToClient> read(quic::CompactReader& reader);
};

// Viewer to desktop.
struct Asking {
  uint32_t id;  // the person has been told, and the authenticators are being asked
};
struct Credential {
  uint32_t id;
  std::string json;
};
struct Refused {
  uint32_t id;
  DomError error;
};
using ToHost = std::variant<Asking, Credential, Refused>;

Bytes encode(const ToHost& answer);  // the body, sized exactly before it is written

inline Refused refused(uint32_t id, std::string name, std::string message) {
  return {id, {std::move(name), std::move(message)}};
}

}  // namespace tavrel::webauthn
