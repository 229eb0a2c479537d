#include "stream/session/failure_text.hpp"

#include <algorithm>

#include "common/base/log.hpp"
#include "stream/session/relay_failure.hpp"
#include "transport/broker/control_messages.hpp"
#include "transport/quic/connection.hpp"
#include "transport/relay/relay_client.hpp"

namespace tavrel::session {
namespace {

constexpr log::Target kLog{"vesk_client"};

using broker::ErrorCode;

struct Refusal {
  ErrorCode code;
  std::string_view text;  // empty: the refusal may pass, so it is retried
};

constexpr Refusal kRefusals[] = {
    {ErrorCode::VersionMismatch, "the broker speaks a different protocol version; update Tavrel"},
    {ErrorCode::AuthFailed, "the broker refused this credential"},
    {ErrorCode::NotAuthenticated, "the broker refused this credential"},
    {ErrorCode::NotAuthorized, "this account is not allowed to use that desktop"},
    {ErrorCode::UnknownDesktop, "the broker has no desktop by that name in this tenant"},
    {ErrorCode::CodecUnavailable, "this computer and the host have no video codec in common"},
    {ErrorCode::DesktopOffline, ""},
    {ErrorCode::HostAtCapacity, ""},
    {ErrorCode::EngineUnavailable, ""},
    {ErrorCode::NoMediaPath, ""},
    {ErrorCode::Internal, ""},
};

std::optional<std::string> explain_refusal(const broker::BrokerRefused& refused) {
  const auto* row = std::ranges::find(kRefusals, refused.code, &Refusal::code);
  if (row == std::end(kRefusals) || row->text.empty()) return std::nullopt;
  return std::format("{} ({}). Retrying cannot change that.", row->text, cap_peer_text(refused.message));
}

}  // namespace

std::optional<std::string> explain_session_error(const Error& error, bool from_ticket) {
  if (const auto* refused = error.find<broker::BrokerRefused>()) return explain_refusal(*refused);
  if (from_ticket) {
    if (auto gone = relay_session_gone_text(error)) return gone;
  }
  if (error.find<relay::NoRelayAddressInFamily>()) return error.root_cause();
  if (const auto* untrusted = error.find<quic::UntrustedAuthority>()) return untrusted->text;
  return std::nullopt;
}

Error explain_connect_error(std::string_view context, const Error& error) {
  return Error(with_trust_advice(std::format("{}: {}", context, error.chain())));
}

bool colour_request_check(bool hdr10_wish, bool chroma_444_wanted, const Hevc444Probe& probe) {
  if (!chroma_444_wanted) return false;
  const auto support = probe();
  if (!support) {
    kLog.warn("video: 4:4:4 was asked for and this machine cannot decode it, so it is not requested",
              {{"reason", support.error()}});
    return false;
  }
  if (hdr10_wish && !support->ten_bit) {
    kLog.warn(
        "video: 4:4:4 was asked for with HDR10, and this machine decodes 4:4:4 at 8 bits only, so 4:4:4 is not "
        "requested",
        {{"device", support->device}});
    return false;
  }
  return true;
}

}  // namespace tavrel::session
