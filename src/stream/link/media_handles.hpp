#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "common/base/shared.hpp"
#include "common/base/time.hpp"
#include "stream/link/link_stats.hpp"
#include "transport/quic/connection.hpp"

// The shared handles that a media session starts with. Session set-up makes them just before the session runs.
namespace tavrel::link {

// The QUIC connection that currently carries the media. The session replaces it when media changes path and takes
// it out at the end; the window's statistics task reads it.
using ConnectionSlot = Shared<std::optional<quic::Connection>>;

// Stand-ins for measurements, the same on every route.
struct FixedSettings {
  uint64_t report_every = 30;  // video packets between packet-driven link reports
  uint32_t loss = 0;
  uint32_t rate_kbps = 50'000;  // also the arrival rate limit, when the switch is on
  uint32_t rtt_ms = 20;
};

struct MediaHandles {
  std::shared_ptr<LinkShared> link = std::make_shared<LinkShared>();
  FixedSettings fixed;
  std::shared_ptr<ConnectionSlot> connection = std::make_shared<ConnectionSlot>();
  bool rate_limit = false;  // applies fixed.rate_kbps to arriving video
};

// The connection's cumulative totals, or zeros while the slot is empty.
struct ConnectionSample {
  Duration rtt{};
  uint64_t packets_lost = 0;
  uint64_t packets_sent = 0;

  bool operator==(const ConnectionSample&) const = default;
};

ConnectionSample sample_media_connection(ConnectionSlot& slot);

}  // namespace tavrel::link
