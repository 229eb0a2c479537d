#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "common/base/json.hpp"
#include "common/base/video_codec.hpp"
#include "common/ticket/descriptor.hpp"

// The development broker's protocol: one JSON value per control frame on the connection's one stream. The
// viewer authenticates, asks for a desktop and says goodbye; the broker answers each request but the last.
// Identifiers (tenant, client, session, host, desktop) are opaque texts, compared and passed on as they come.
namespace tavrel {

// The broker's names of the codecs and tiers; found beside the enumerations, which live in common.
json::Names<VideoCodec> json_names(VideoCodec);  // "Hevc" or "hevc", and so on
json::Names<CodecTier> json_names(CodecTier);

}  // namespace tavrel

namespace tavrel::broker {

inline constexpr uint16_t kProtocolVersion = 5;

struct Authenticate {
  static constexpr std::string_view json_variant = "Authenticate";
  uint16_t protocol_version = kProtocolVersion;
  std::string tenant;
  std::string credential;  // a secret: never in a log or an error
  static json::Record<Authenticate> json_record();
};

struct ListDesktops {
  static constexpr std::string_view json_variant = "ListDesktops";
};

struct RequestSession {
  static constexpr std::string_view json_variant = "RequestSession";
  std::string desktop;
  static json::Record<RequestSession> json_record();
};

struct Bye {
  static constexpr std::string_view json_variant = "Bye";
};

using ClientToBroker = std::variant<Authenticate, ListDesktops, RequestSession, Bye>;

using tavrel::CodecTier;
using tavrel::VideoCodec;
json::Names<VideoCodec> json_names(VideoCodec);  // "Hevc" or "hevc", and so on

json::Names<CodecTier> json_names(CodecTier);

enum class EngineKind : uint8_t { Native, Dcv };
json::Names<EngineKind> json_names(EngineKind);

enum class LaunchKind : uint8_t { UriScheme, ConnectionFile, WebUrl };
json::Names<LaunchKind> json_names(LaunchKind);

enum class ErrorCode : uint8_t {
  VersionMismatch,
  AuthFailed,
  NotAuthenticated,
  NotAuthorized,
  UnknownDesktop,
  DesktopOffline,
  HostAtCapacity,
  CodecUnavailable,
  EngineUnavailable,
  NoMediaPath,
  Internal,
};
json::Names<ErrorCode> json_names(ErrorCode);

// A codec the host encodes, as the broker lists it.
struct CodecSupport {
  VideoCodec codec = VideoCodec::H264;
  CodecTier tier = CodecTier::Software;
  static json::Record<CodecSupport> json_record();
};

struct DesktopInfo {
  std::string id;
  std::string name;
  std::string host;
  std::string os;
  bool online = false;
  std::vector<CodecSupport> codecs;
  EngineKind engine = EngineKind::Native;
  static json::Record<DesktopInfo> json_record();
};

// A desktop that another remote-display engine serves.
struct EngineDescriptor {
  EngineKind engine = EngineKind::Native;
  std::string endpoint;
  std::string session_ref;
  std::string auth_token;  // a secret: never in a log or an error
  LaunchKind launch = LaunchKind::UriScheme;
  static json::Record<EngineDescriptor> json_record();
};

// The viewer's own media path: the same facts as a ticket's descriptor gives.
struct NativeHandoff {
  static constexpr std::string_view json_variant = "Native";
  std::string media_token;  // a secret: never in a log or an error
  std::optional<std::string> relay_endpoint;
  bool via_relay = false;
  std::optional<std::string> host_cert_sha256;
  bool p2p = true;
  bool p2p_local = false;
  std::optional<ticket::AddressFamily> relay_family;
  bool relay_tunnel = false;
  static json::Record<NativeHandoff> json_record();
};

struct ExternalHandoff {
  static constexpr std::string_view json_variant = "External";
  EngineDescriptor descriptor;
  static json::Record<ExternalHandoff> json_record();
};

using Handoff = std::variant<NativeHandoff, ExternalHandoff>;

struct SessionGrant {
  static constexpr std::string_view json_variant = "SessionGranted";
  static constexpr bool json_newtype = true;
  std::string session;
  std::string host;
  std::string desktop;
  uint64_t expires_at_unix_ms = 0;
  Handoff handoff;
  static json::Record<SessionGrant> json_record();
};

struct Authenticated {
  static constexpr std::string_view json_variant = "Authenticated";
  std::string client;
  std::string tenant;
  static json::Record<Authenticated> json_record();
};

struct Desktops {
  static constexpr std::string_view json_variant = "Desktops";
  std::vector<DesktopInfo> list;
};
void read_json(json::Reader& reader, Desktops& desktops);
void write_json(json::Writer& writer, const Desktops& desktops);

struct ErrorResponse {
  static constexpr std::string_view json_variant = "Error";
  static constexpr bool json_newtype = true;
  ErrorCode code = ErrorCode::Internal;
  std::string message;  // the broker's own explanation
  static json::Record<ErrorResponse> json_record();
};

using BrokerToClient = std::variant<Authenticated, Desktops, SessionGrant, ErrorResponse>;

// The whole control frame of a message, or the framing's TooLarge.
Result<Bytes> encode_client_to_broker(const ClientToBroker& message);

// One control frame's body as the broker's answer; white space may follow the value, nothing else.
Result<BrokerToClient> decode_broker_to_client(ByteView body);

// The broker's refusal, kept as its own kind so that a caller can find it in an error chain and read the code.
enum class BrokerPhase { Authenticate, Session };
struct BrokerRefused {
  ErrorCode code;
  std::string message;
  BrokerPhase during;
};

// "authentication failed: {message}", or "session refused ({code}): {message}".
Error broker_refused(BrokerRefused refusal);

}  // namespace tavrel::broker
