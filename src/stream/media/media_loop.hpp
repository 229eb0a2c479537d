// The session's loop, whose work lies in two files: session.cpp (its sources, their wait and a handler for each) and
// session_lanes.cpp (the input and clipboard lanes beside the media, and their move to a new path).
#pragma once

#include <functional>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/base/log.hpp"
#include "stream/datagrams/datagram_line.hpp"
#include "stream/datagrams/datagram_task.hpp"
#include "stream/datagrams/host_stream_reader.hpp"
#include "stream/lanes/clipboard_lane.hpp"
#include "stream/lanes/input_lane.hpp"
#include "stream/lanes/lanes.hpp"
#include "stream/link/link_watch.hpp"
#include "stream/media/audio_quality_lane.hpp"
#include "stream/media/datagrams_after_stream.hpp"
#include "stream/media/decode_thread.hpp"
#include "stream/media/greeting.hpp"
#include "stream/media/host_messages.hpp"
#include "stream/media/session.hpp"
#include "stream/media/video_path.hpp"
#include "stream/media/window_close.hpp"
#include "stream/paths/media_path.hpp"
#include "stream/sound/audio_loss_mode.hpp"
#include "stream/wire/message_codec.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/side_task.hpp"
#include "transport/async/wait_sources.hpp"

namespace tavrel::media {

// A lane that moves with the media: on the new connection it is opened with its tag, then handed to `take`.
struct FollowingLane {
  lanes::LaneTag tag;
  std::string_view stays;  // the warning when it cannot be opened there
  std::function<void(quic::BiStream)> take;
};

// One session's loop: a router that waits on its sources in their order of priority and hands each event to the
// object that owns that decision. Everything here runs on the session's task.
class MediaLoop {
 public:
  MediaLoop(SessionInputs inputs, AcceptedFacts facts, Executor executor);

  Task<void> set_up();
  Task<void> run();
  Task<SessionOutcome> wind_down();
  // Once wound down: the decode thread ended because a picture could not have its memory.
  bool decoding_ran_out_of_memory() const { return decoder_->ran_out_of_memory(); }

 private:
  // Best effort once the loop runs: a broken connection shows up as the end of the host's messages.
  Task<void> send(const wire::MediaClientToHost& message) { (void)co_await wire::send_message(media_send(), message); }
  // The media stream of the path the media is on.
  quic::SendStream& media_send() {
    quic::SendStream* direct = path_ ? path_->direct_send() : nullptr;
    return direct ? *direct : in_.control_send;
  }
  Task<void> send_all(const std::vector<wire::MediaClientToHost>& messages) {
    for (const auto& message : messages) co_await send(message);
  }

  Task<void> open_input_lane();
  Task<void> start_clipboard();
  void apply_host_clipboard(const wire::HostClipboard& update);
  void start_media_path();
  std::vector<FollowingLane> following_lanes();
  Task<void> lanes_follow_media(quic::Connection connection);
  void clipboard_follows_media(quic::BiStream lane);
  void request_audio_quality(AudioFormat format);
  void start_decoding();

  Task<void> on_tick(Instant now);
  Task<void> echo_and_report(Instant now);
  Task<void> send_link_report(Instant now);
  void start_datagrams();
  DatagramLosses datagram_losses() const {
    return {.abandoned = in_.handles.link->latest().datagrams.abandoned,
            .never_arrived = datagram_shared_->counters.frames_unseen.load()};
  }
  LineFigures line_figures() {
    LineFigures figures{
        .drift_ms = link_.latest_skew_ms(), .echo_rtt_ms = link_.echo_rtt_ms(), .datagrams = datagram_line_.take()};
    if (audio_in_) {
      const sound::JitterBuffer& jitter = audio_in_->jitter();
      figures.audio_held_ms = jitter.held_ms();
      figures.audio_concealed = jitter.counters().lost;
      figures.audio_late = jitter.counters().late;
      figures.audio_resyncs = jitter.counters().resyncs;
    }
    const paths::ArrivalCounts direct =
        direct_arrivals_.take(path_ ? path_->direct_arrivals() : paths::ArrivalCounts{});
    figures.dg_rx = direct.datagram_frames;
    figures.udp_rx = direct.udp_datagrams;
    return figures;
  }
  Task<void> on_report();
  Task<void> on_command();
  Task<void> on_input();
  Task<void> on_host_message();
  Task<void> on_datagram_message();
  Task<void> route(wire::MediaHostToClient message, size_t waiting);
  void end(SessionEnd outcome) { end_ = std::move(outcome); }
  // The host's messages end once its stream and its datagrams both have: video that comes as datagrams goes on
  // after the stream ended or carried something this viewer cannot read.
  void host_source_over(bool& source);

  Instant accepted_at_;
  SessionInputs in_;
  WindowClose window_;  // until the loop runs, which reads the window's input itself
  AcceptedFacts facts_;
  Executor executor_;
  SessionSummary summary_;
  VideoPath video_;
  HostMessageHandler host_handler_;
  std::optional<SessionEnd> end_;
  Interval tick_;
  uint64_t ticks_ = 0;
  std::optional<sound::AudioReceiver> audio_in_;  // none when the set-up brought no decoder
  sound::AudioSender audio_out_;
  std::shared_ptr<datagrams::DatagramShared> datagram_shared_ = std::make_shared<datagrams::DatagramShared>();
  link::LinkWatch link_;
  datagrams::DatagramLine datagram_line_;
  std::optional<SideTask> datagrams_;

  std::optional<Receiver<wire::MediaHostToClient>> host_messages_;
  // Its own channel, so that the end of the host's stream still ends the session while datagrams flow.
  std::optional<Receiver<wire::MediaHostToClient>> datagram_messages_;
  bool stream_over_ = false;
  bool datagrams_over_ = false;  // set too when the session takes no datagrams
  DatagramsAfterStream after_stream_;
  std::shared_ptr<datagrams::ReaderShared> reader_shared_ = std::make_shared<datagrams::ReaderShared>();
  std::optional<SideTask> reader_;

  std::optional<quic::RecvStream> input_lane_recv_;  // kept open: the host sends nothing on it
  std::optional<Sender<quic::SendStream>> input_replacements_;
  std::optional<SideTask> input_lane_;

  // The session's clipboard watcher, shared with its lane task; none when this session leaves the clipboard alone.
  lanes::SharedWatcher clipboard_;
  std::optional<Sender<std::monostate>> clipboard_retire_;  // dropping it retires the lane task
  std::shared_ptr<std::atomic<uint64_t>> clipboard_sent_ = std::make_shared<std::atomic<uint64_t>>(0);
  std::optional<SideTask> clipboard_lane_;
  std::vector<SideTask> retired_clipboard_lanes_;  // each ends when the host finishes its side of that lane
  std::vector<SideTask> typing_;                   // one per request; each ends after its reply

  std::optional<Watched<AudioFormat>> audio_request_;
  std::optional<SideTask> audio_quality_lane_;

  std::optional<paths::MediaPath> path_;
  paths::ArrivalChange direct_arrivals_;

  std::optional<Receiver<DecodeReport>> reports_;
  // Declared last, so that it goes first when the session is dropped: its owner closes the channel and joins.
  std::unique_ptr<DecodeThread> decoder_;
};

}  // namespace tavrel::media
