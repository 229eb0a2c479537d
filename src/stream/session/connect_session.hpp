#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/base/error.hpp"
#include "common/crypto/client_identity.hpp"
#include "common/crypto/trust_roots.hpp"
#include "stream/media/session.hpp"
#include "stream/session/session_settings.hpp"
#include "transport/async/task.hpp"
#include "transport/broker/control_messages.hpp"

// From one grant to a running media session: directly, through the relay, or end to end inside the relay's
// connection. One task on the session's runtime; everything it makes is released when it returns or is dropped.
namespace tavrel::session {

// What the caller hands on to the media session unchanged.
struct MediaParams {
  media::SessionOptions options;
  std::vector<CodecSupport> codecs;
  sound::AudioSetup audio;
  sinks::WindowLinks window;
  std::shared_ptr<sinks::VideoSink> video;
};

// Called once with the media connection's slot, once the route's connection exists and before the session runs.
using ConnectionObserver = std::function<void(std::shared_ptr<link::ConnectionSlot>)>;

struct ConnectRequest {
  broker::SessionGrant grant;
  std::optional<crypto::ClientIdentity> identity;  // presented to the relay; none: no certificate of our own
  MediaParams params;
  std::shared_ptr<link::LinkShared> link;  // none: a fresh record
  ConnectionObserver observer;
};

// The media session's outcome, or why the host was not reached. Typed failures (NetworkChanged, a relay rejection,
// NoRelayAddressInFamily) keep their kind.
// The roots and the settings (the process's, as its start-up read them) outlive the session.
Task<Result<media::SessionOutcome>> connect_session(const crypto::TrustRoots& roots, const SessionSettings& settings,
                                                    ConnectRequest request);

// The shared handles a session starts with, around the route's media connection.
link::MediaHandles prepare_media_handles(quic::Connection connection, std::shared_ptr<link::LinkShared> link);

}  // namespace tavrel::session
