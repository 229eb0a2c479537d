#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/base/error.hpp"

// The person's words for a session that failed, and whether the greeting may ask for 4:4:4. Shared by the viewer's
// session task and its capture command; every function here is pure apart from its log lines.
namespace tavrel::session {

// The reason to show when re-connecting cannot change the outcome; none when the failure may be retried.
std::optional<std::string> explain_session_error(const Error& error, bool from_ticket);

// One plain error: "context: the whole chain", with trust advice when the chain ends at an unknown issuer. The
// error it replaces is gone, so nothing recognises it later and a failed broker connection is retried.
Error explain_connect_error(std::string_view context, const Error& error);

// How this computer decodes HEVC 4:4:4, as the decoders answer once per process.
struct Hevc444Support {
  std::string device;
  bool ten_bit = false;
};
using Hevc444Probe = std::function<std::expected<Hevc444Support, std::string>()>;

// Whether the greeting asks for 4:4:4: only when it is wanted and this computer decodes it, at 10 bits when HDR10
// is asked for too. The probe is not run when 4:4:4 is not wanted.
bool colour_request_check(bool hdr10_wish, bool chroma_444_wanted, const Hevc444Probe& probe);

}  // namespace tavrel::session
