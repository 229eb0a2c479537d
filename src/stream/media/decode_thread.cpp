#include "stream/media/decode_thread.hpp"

#include <algorithm>
#include <new>

#include "common/base/log.hpp"
#include "common/base/panic.hpp"

namespace tavrel::media {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

void run_decode_thread(std::shared_ptr<sinks::VideoSink> sink, std::shared_ptr<DecodeChannel> channel,
                       std::shared_ptr<std::atomic<uint64_t>> waiting, std::shared_ptr<std::atomic<bool>> out_of_memory,
                       Sender<DecodeReport> reports) {
  {
    DecoderSlots slots(*sink, *waiting);
    while (auto packet = channel->take()) {
      DecodeReport report;
      // A picture that this computer cannot find the memory for ends the session, not the process: the host chose
      // its size, and the decoders it went through are dropped with the rest.
      try {
        report = slots.handle(*packet);
      } catch (const std::bad_alloc&) {
        kLog.error("decode: a picture needed more memory than this computer could give; the session ends",
                   {{"monitor", packet->monitor_id},
                    {"codec", debug_name(packet->codec)},
                    {"width", packet->width},
                    {"height", packet->height},
                    {"bytes", packet->data.size()}});
        *out_of_memory = true;
        break;
      }
      if (!reports.try_send(report)) break;  // the loop has gone
    }
  }  // the decoders go before the sink they came from
  channel->leave();
}

}  // namespace

DecoderSlots::Slot& DecoderSlots::slot_for(uint16_t monitor) {
  const auto found = std::ranges::find(slots_, monitor, &Slot::monitor);
  if (found != slots_.end()) return *found;
  return slots_.emplace_back(Slot{.monitor = monitor, .decoder = sink_.open_monitor(monitor)});
}

DecodeReport DecoderSlots::handle(const wire::EncodedPacket& packet) {
  Slot& slot = slot_for(packet.monitor_id);
  DecodeReport report{.monitor = packet.monitor_id, .codec = packet.codec};
  if (!slot.live && !packet.keyframe && !is_intra_only(packet.codec)) {
    if (std::ranges::find(waiting_list_, slot.monitor) == waiting_list_.end()) {
      waiting_list_.push_back(slot.monitor);
      ++waiting_;
    }
    report.waiting = true;
    return report;
  }
  if (!slot.live) {
    kLog.info("decode: first keyframe for this monitor; the decoder is live", {{"monitor", slot.monitor}});
    slot.live = true;
    if (const auto found = std::ranges::find(waiting_list_, slot.monitor); found != waiting_list_.end()) {
      *found = waiting_list_.back();
      waiting_list_.pop_back();
      --waiting_;
    }
  }
  report.picture = slot.decoder && slot.decoder->decode(packet);
  return report;
}

DecodeThread::DecodeThread(std::shared_ptr<sinks::VideoSink> sink, Sender<DecodeReport> reports) {
  try {
    thread_ = std::thread(run_decode_thread, std::move(sink), channel_, waiting_, out_of_memory_, std::move(reports));
  } catch (const std::system_error&) {
    panic("failed to spawn thread");
  }
}

void DecodeThread::stop() {
  channel_->close();
  if (thread_.joinable()) thread_.join();
}

}  // namespace tavrel::media
