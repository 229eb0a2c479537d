#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "stream/media/decode_channel.hpp"
#include "stream/sinks/video_sink.hpp"
#include "transport/async/channel.hpp"

// The thread that decodes video, off the session's runtime: one decoder per host monitor, each held back until its
// monitor's first keyframe, and a report of every packet's fate for the session loop.
namespace tavrel::media {

struct DecodeReport {
  uint16_t monitor = 0;
  VideoCodec codec = VideoCodec::H264;
  bool picture = false;  // the decoder produced one
  bool waiting = false;  // not decoded: its monitor still waits for a keyframe

  bool operator==(const DecodeReport&) const = default;
};

// Mjpeg, Rle and Qoi: every packet stands alone, so none waits for a keyframe or asks for one.
constexpr bool is_intra_only(VideoCodec codec) {
  return codec == VideoCodec::Mjpeg || codec == VideoCodec::Rle || codec == VideoCodec::Qoi;
}

// The decode thread's own bookkeeping, apart from the thread: which monitors are live, which still wait.
class DecoderSlots {
 public:
  DecoderSlots(sinks::VideoSink& sink, std::atomic<uint64_t>& waiting) : sink_(sink), waiting_(waiting) {}

  DecodeReport handle(const wire::EncodedPacket& packet);

 private:
  struct Slot {
    uint16_t monitor;
    std::unique_ptr<sinks::MonitorDecoder> decoder;
    bool live = false;
  };

  Slot& slot_for(uint16_t monitor);

  sinks::VideoSink& sink_;
  std::atomic<uint64_t>& waiting_;  // monitors that have had packets and no keyframe yet
  std::vector<Slot> slots_;
  std::vector<uint16_t> waiting_list_;
};

// Owns the thread. Ending the session, or dropping it anywhere, closes the channel and joins: a capture must not
// exit while the thread is still writing its picture, and the sink must not be released under a running decoder.
class DecodeThread {
 public:
  DecodeThread(std::shared_ptr<sinks::VideoSink> sink, Sender<DecodeReport> reports);
  DecodeThread(const DecodeThread&) = delete;
  DecodeThread& operator=(const DecodeThread&) = delete;
  ~DecodeThread() { stop(); }

  DecodeChannel& channel() { return *channel_; }
  const std::atomic<uint64_t>& waiting() const { return *waiting_; }
  // The thread ended because a picture could not have its memory; read once it has stopped.
  bool ran_out_of_memory() const { return *out_of_memory_; }

  // Closes the channel and waits for the packets already queued to be handled. Idempotent.
  void stop();

 private:
  std::shared_ptr<DecodeChannel> channel_ = std::make_shared<DecodeChannel>();
  std::shared_ptr<std::atomic<uint64_t>> waiting_ = std::make_shared<std::atomic<uint64_t>>(0);
  std::shared_ptr<std::atomic<bool>> out_of_memory_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

}  // namespace tavrel::media
