#pragma once

#include <functional>
#include <optional>

#include "common/base/time.hpp"
#include "common/crypto/trust_roots.hpp"
#include "stream/session/connect_session.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/socket_address.hpp"

namespace tavrel::session {

using Connector = std::function<Task<Result<media::SessionOutcome>>(ConnectRequest)>;

// The task's surroundings: the clock, the timer, the network and the media connection. Tests replace them.
struct TaskWorld {
  std::function<Instant()> now = [] { return Clock::now(); };
  std::function<uint64_t()> unix_ns = now_unix_ns;
  std::function<Task<void>(Duration)> sleep;  // the runtime's timer when empty
  std::function<std::optional<quic::SocketAddress>(const quic::SocketAddress&)> local_towards;
  Connector connect;
};

// The roots and the settings outlive the task.
TaskWorld product_world(const crypto::TrustRoots& roots, const SessionSettings& settings);

}  // namespace tavrel::session
