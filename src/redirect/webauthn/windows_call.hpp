#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "redirect/webauthn/dom_error.hpp"
#include "redirect/webauthn/request.hpp"
#include "redirect/webauthn/response.hpp"

// The decisions around a Windows WebAuthn call that need no Windows: which structure versions the installed API
// takes, how its answers and failures read, and how a blocking call is watched for cancellation.
namespace tavrel::webauthn {

struct OptionVersions {
  uint32_t make_credential;
  uint32_t get_assertion;
};

// Nothing below API version 3: older systems lack the cancellation and exclude lists that calls rely on.
std::optional<OptionVersions> option_versions(uint32_t api_version);
DomError too_old(uint32_t api_version);

// The first transport bit that Windows reports that has a code of its own: internal, hybrid, NFC, BLE; else USB.
TransportCode transport_code(uint32_t used_transport_bits);

// A failed call: Windows' own error name, when it has one, and the HRESULT.
std::string dom_error_name(std::string_view windows_name);
DomError refusal_from_hresult(int32_t hresult, std::string_view windows_name);

// Runs `call` on a thread of its own, asking `cancelled` before each wait; the first time it answers yes,
// `cancel` is called once (when there is one) and the check is not asked again.
inline constexpr std::chrono::milliseconds kCancelPoll{50};
Checked<std::string> run_cancellable(const std::function<Checked<std::string>()>& call,
                                     const std::function<bool()>& cancelled, const std::function<void()>& cancel);

}  // namespace tavrel::webauthn
