#include "stream/media/host_messages.hpp"

#include <algorithm>

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"

namespace tavrel::media {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

}  // namespace

std::optional<SessionEnd> HostMessageHandler::handle(wire::MediaHostToClient message) {
  using Kind = SessionEnd::Kind;
  return std::visit(Overloaded{
                        [&](wire::HostEnd&) -> std::optional<SessionEnd> { return SessionEnd{Kind::HostEnded}; },
                        // The text becomes the reason the window shows, in its title too: a few hundred bytes.
                        [&](wire::HostError& error) -> std::optional<SessionEnd> {
                          return SessionEnd{Kind::HostError, cap_peer_text(error.text)};
                        },
                        [&](wire::CursorShape& shape) -> std::optional<SessionEnd> {
                          on_shape(std::move(shape));
                          return std::nullopt;
                        },
                        [&](wire::CursorState& state) -> std::optional<SessionEnd> {
                          if (cursor_) cursor_->state(state.serial, state.x, state.y, state.visible);
                          return std::nullopt;
                        },
                        [&](wire::CursorEmbedded& embedded) -> std::optional<SessionEnd> {
                          if (cursor_) cursor_->embedded(embedded.embedded);
                          return std::nullopt;
                        },
                        [&](wire::HostDisplayChanged& changed) -> std::optional<SessionEnd> {
                          on_display_changed(changed);
                          return std::nullopt;
                        },
                        [&](wire::AudioPacket&) -> std::optional<SessionEnd> {
                          ++summary_.audio_dropped;
                          return std::nullopt;
                        },
                        [&](wire::EchoReply&) -> std::optional<SessionEnd> {
                          ++summary_.echo_replies_dropped;
                          return std::nullopt;
                        },
                        [&](wire::HostClipboard&) -> std::optional<SessionEnd> {
                          if (summary_.clipboard_dropped++ == 0) {  // once: as the media loop's own
                            kLog.warn("clipboard: the host sent an update for a session with no clipboard redirection");
                          }
                          return std::nullopt;
                        },
                        // Only the first Accepted counts; video goes the video path's way before it gets here.
                        [&](auto&) -> std::optional<SessionEnd> { return std::nullopt; },
                    },
                    message);
}

void HostMessageHandler::on_shape(wire::CursorShape shape) {
  if (!cursor_) return;
  // In 64 bits: 65535 x 65535 x 4 does not fit in 32.
  const uint64_t expected = uint64_t{shape.width} * shape.height * 4;
  if (expected == 0 || shape.rgba.size() != expected) {
    kLog.warn("cursor: refusing a malformed shape",
              {{"serial", shape.serial}, {"width", shape.width}, {"height", shape.height}, {"len", shape.rgba.size()}});
    return;
  }
  cursor_->shape(shape.serial, shape.width, shape.height, shape.hotspot_x, shape.hotspot_y, std::move(shape.rgba));
}

void HostMessageHandler::on_display_changed(const wire::HostDisplayChanged& changed) {
  if (!layout_) return;
  {
    const auto held = layout_->lock();
    const auto found = std::ranges::find(held->monitors, changed.monitor_id, &wire::MonitorInfo::monitor_id);
    if (found != held->monitors.end()) {
      found->width = changed.width;
      found->height = changed.height;
    }
  }
  kLog.info("session: the host's display changed size; the layout has been updated",
            {{"monitor_id", changed.monitor_id}, {"width", changed.width}, {"height", changed.height}});
}

}  // namespace tavrel::media
