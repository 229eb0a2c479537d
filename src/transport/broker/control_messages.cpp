#include "transport/broker/control_messages.hpp"

#include "transport/quic/framing.hpp"

namespace tavrel {

// The first name of each is the one written; the broker may also write the codec and tier in small letters.
json::Names<VideoCodec> json_names(VideoCodec) {
  using enum VideoCodec;
  return {{"Av1", Av1},   {"av1", Av1},     {"Hevc", Hevc},   {"hevc", Hevc}, {"H264", H264},
          {"h264", H264}, {"Mjpeg", Mjpeg}, {"mjpeg", Mjpeg}, {"Rle", Rle},   {"rle", Rle},
          {"Qoi", Qoi},   {"qoi", Qoi},     {"Vp8", Vp8},     {"vp8", Vp8}};
}

json::Names<CodecTier> json_names(CodecTier) {
  using enum CodecTier;
  return {{"Hardware", Hardware}, {"hardware", Hardware}, {"Software", Software}, {"software", Software}};
}

}  // namespace tavrel

namespace tavrel::broker {

json::Record<Authenticate> Authenticate::json_record() {
  return {"struct variant ClientToBroker::Authenticate",
          {json::required("protocol_version", &Authenticate::protocol_version),
           json::required("tenant", &Authenticate::tenant), json::required("credential", &Authenticate::credential)}};
}

json::Record<RequestSession> RequestSession::json_record() {
  return {"struct variant ClientToBroker::RequestSession", {json::required("desktop", &RequestSession::desktop)}};
}

json::Names<EngineKind> json_names(EngineKind) { return {{"Native", EngineKind::Native}, {"Dcv", EngineKind::Dcv}}; }

json::Names<LaunchKind> json_names(LaunchKind) {
  using enum LaunchKind;
  return {{"UriScheme", UriScheme}, {"ConnectionFile", ConnectionFile}, {"WebUrl", WebUrl}};
}

json::Names<ErrorCode> json_names(ErrorCode) {
  using enum ErrorCode;
  return {{"VersionMismatch", VersionMismatch},
          {"AuthFailed", AuthFailed},
          {"NotAuthenticated", NotAuthenticated},
          {"NotAuthorized", NotAuthorized},
          {"UnknownDesktop", UnknownDesktop},
          {"DesktopOffline", DesktopOffline},
          {"HostAtCapacity", HostAtCapacity},
          {"CodecUnavailable", CodecUnavailable},
          {"EngineUnavailable", EngineUnavailable},
          {"NoMediaPath", NoMediaPath},
          {"Internal", Internal}};
}

json::Record<CodecSupport> CodecSupport::json_record() {
  return {"struct CodecSupport",
          {json::required("codec", &CodecSupport::codec), json::required("tier", &CodecSupport::tier)}};
}

json::Record<DesktopInfo> DesktopInfo::json_record() {
  using D = DesktopInfo;
  return {"struct DesktopInfo",
          {json::required("id", &D::id), json::required("name", &D::name), json::required("host", &D::host),
           json::required("os", &D::os), json::required("online", &D::online), json::required("codecs", &D::codecs),
           json::defaulted("engine", &D::engine)}};
}

json::Record<EngineDescriptor> EngineDescriptor::json_record() {
  using E = EngineDescriptor;
  return {"struct EngineDescriptor",
          {json::required("engine", &E::engine), json::required("endpoint", &E::endpoint),
           json::required("session_ref", &E::session_ref), json::required("auth_token", &E::auth_token),
           json::required("launch", &E::launch)}};
}

json::Record<NativeHandoff> NativeHandoff::json_record() {
  using N = NativeHandoff;
  return {"struct variant Handoff::Native",
          {json::required("media_token", &N::media_token), json::defaulted("relay_endpoint", &N::relay_endpoint),
           json::required("via_relay", &N::via_relay), json::defaulted("host_cert_sha256", &N::host_cert_sha256),
           json::defaulted("p2p", &N::p2p), json::defaulted("p2p_local", &N::p2p_local),
           json::defaulted("relay_family", &N::relay_family), json::defaulted("relay_tunnel", &N::relay_tunnel)}};
}

json::Record<ExternalHandoff> ExternalHandoff::json_record() {
  return {"struct variant Handoff::External", {json::required("descriptor", &ExternalHandoff::descriptor)}};
}

json::Record<SessionGrant> SessionGrant::json_record() {
  using G = SessionGrant;
  return {
      "struct SessionGrant",
      {json::required("session", &G::session), json::required("host", &G::host), json::required("desktop", &G::desktop),
       json::required("expires_at_unix_ms", &G::expires_at_unix_ms), json::required("handoff", &G::handoff)}};
}

json::Record<Authenticated> Authenticated::json_record() {
  return {"struct variant BrokerToClient::Authenticated",
          {json::required("client", &Authenticated::client), json::required("tenant", &Authenticated::tenant)}};
}

void read_json(json::Reader& reader, Desktops& desktops) { json::read(reader, desktops.list); }
void write_json(json::Writer& writer, const Desktops& desktops) { json::write(writer, desktops.list); }

json::Record<ErrorResponse> ErrorResponse::json_record() {
  return {"struct ErrorResponse",
          {json::required("code", &ErrorResponse::code), json::required("message", &ErrorResponse::message)}};
}

Result<Bytes> encode_client_to_broker(const ClientToBroker& message) {
  return quic::control_frame(json::to_text(message));
}

Result<BrokerToClient> decode_broker_to_client(ByteView body) {
  return json::parse<BrokerToClient>(text_of(body), json::Skipping::Bounded);
}

Error broker_refused(BrokerRefused refusal) {
  std::string text = refusal.during == BrokerPhase::Authenticate
                         ? std::format("authentication failed: {}", refusal.message)
                         : std::format("session refused ({}): {}", json::name_of(refusal.code), refusal.message);
  return Error(std::move(refusal), std::move(text));
}

}  // namespace tavrel::broker
