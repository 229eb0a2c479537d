#include "playback/video/viewer_sink.hpp"

#include <chrono>

#include "common/base/log.hpp"

namespace tavrel::video {
namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

class ViewerMonitorDecoder final : public sinks::MonitorDecoder {
 public:
  explicit ViewerMonitorDecoder(MonitorSlot slot) : slot_(std::move(slot)) {}

  bool decode(const wire::EncodedPacket& packet) override {
    return decode_for_monitor(slot_, packet) == kPictureHandedOn;
  }

 private:
  MonitorSlot slot_;
};

}  // namespace

void DecodeStats::record_stages(const FrameStages& frame) {
  auto ring = stages.lock();
  if (ring->size() == kStageRing) ring->pop_front();
  ring->push_back(frame);
}

uint8_t decode_for_monitor(MonitorSlot& slot, const wire::EncodedPacket& packet) {
  if (slot.stats) {
    slot.stats->bytes_received += packet.data.size();
    slot.stats->stream_format.set(StreamFormat{packet.width, packet.height, packet.codec});
  }
  const auto started = std::chrono::steady_clock::now();
  DecodeResult decoded = slot.decoder.decode(packet);
  if (!decoded) return decoded.error().reason;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);

  if (slot.stats) {
    ++slot.stats->frames_decoded;
    slot.stats->record_stages({packet.timings, static_cast<uint32_t>(elapsed.count())});
  }
  if (slot.window) {
    slot.window->colour_slots.lock()->insert_or_assign(slot.monitor_id, pack_colour(slot.decoder.colour()));
    // The replaced picture goes back after the lock is let go.
    std::optional<PublishedFrame> replaced;
    {
      const Duration before_decoding = packet.received_at == Instant{} ? Duration{} : started - packet.received_at;
      PublishedFrame published{std::move(*decoded), packet.received_at, before_decoding, elapsed};
      auto frames = slot.window->latest_frames.lock();
      auto [place, inserted] = frames->try_emplace(slot.monitor_id, std::move(published));
      if (!inserted) {
        published.replaced = place->second.replaced + 1;
        replaced = std::exchange(place->second, std::move(published));
      }
    }
    if (replaced) slot.window->buffers.give_back(std::move(replaced->frame));
    if (slot.window->on_published) slot.window->on_published();
  }
  return kPictureHandedOn;
}

std::unique_ptr<sinks::MonitorDecoder> ViewerVideoSink::open_monitor(uint16_t monitor) {
  if (monitor != 0) {
    kLog.info("session: the host is streaming another monitor; opening a window for it", {{"monitor_id", monitor}});
  }
  StreamDecoder decoder(window_ ? std::shared_ptr<FrameBuffers>(window_, &window_->buffers) : nullptr, settings_,
                        refusal_);
  return std::make_unique<ViewerMonitorDecoder>(MonitorSlot{std::move(decoder), window_, stats_, monitor});
}

}  // namespace tavrel::video
