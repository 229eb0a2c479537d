#pragma once

#include <memory>
#include <optional>

#include "stream/media/session.hpp"
#include "stream/sinks/window_links.hpp"
#include "stream/wire/host_message.hpp"

// The host's messages other than video: the ends of the session, the pointer, the monitors' sizes, and what this
// session does not take yet (audio, echo replies, clipboard updates), which is counted and dropped.
namespace tavrel::media {

class HostMessageHandler {
 public:
  HostMessageHandler(std::shared_ptr<sinks::CursorSink> cursor, std::shared_ptr<sinks::HostLayoutSlot> layout,
                     SessionSummary& summary)
      : cursor_(std::move(cursor)), layout_(std::move(layout)), summary_(summary) {}

  // How the session ends, when the message ends it.
  std::optional<SessionEnd> handle(wire::MediaHostToClient message);

 private:
  void on_shape(wire::CursorShape shape);
  void on_display_changed(const wire::HostDisplayChanged& changed);

  std::shared_ptr<sinks::CursorSink> cursor_;
  std::shared_ptr<sinks::HostLayoutSlot> layout_;
  SessionSummary& summary_;
};

}  // namespace tavrel::media
