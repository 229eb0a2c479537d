#include "stream/media/media_loop.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
namespace tavrel::media {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

Task<void> count_sent(Task<uint64_t> lane, std::shared_ptr<std::atomic<uint64_t>> sent) {
  sent->fetch_add(co_await std::move(lane));
}

}  // namespace

Task<void> MediaLoop::open_input_lane() {
  if (!in_.connection || !in_.window.input) co_return;
  auto lane = co_await lanes::open_lane(*in_.connection, lanes::LaneTag::Input);
  if (!lane) {
    kLog.warn("input: could not open its own stream", {{"error", lane.error()}});
    co_return;  // input stays on the media stream
  }
  auto [replacements, replacements_in] = make_channel<quic::SendStream>(kUnbounded);
  input_replacements_.emplace(std::move(replacements));
  input_lane_recv_.emplace(std::move(lane->recv));
  input_lane_.emplace(
      executor_, lanes::lane_pump(std::move(lane->send), std::move(*in_.window.input), std::move(replacements_in)));
  in_.window.input.reset();
  kLog.info("input has its own stream, off the media lane");
}

Task<void> MediaLoop::start_clipboard() {
  if (!in_.window.clipboard) co_return;
  clipboard_ = std::make_shared<Shared<lanes::ClipboardWatcher>>(
      lanes::ClipboardWatcher(in_.window.clipboard, facts_.clipboard, in_.window.focus));
  if (!in_.connection) co_return;  // the host's updates then come on the media stream
  auto lane = co_await lanes::open_lane(*in_.connection, lanes::LaneTag::Clipboard);
  if (!lane) {
    kLog.warn("clipboard: could not open its own stream", {{"error", lane.error()}});
    co_return;
  }
  auto [retire, retire_in] = make_channel<std::monostate>(1);
  clipboard_retire_.emplace(std::move(retire));
  clipboard_lane_.emplace(
      executor_,
      count_sent(lanes::clipboard_lane(std::move(*lane), clipboard_, std::move(retire_in)), clipboard_sent_));
  kLog.info("clipboard has its own stream, off the media lane");
}

// The loop holds the watcher only while it polls the clipboard itself: once a lane has it, the host's updates come
// on that lane, and one on the media stream finds no watcher here.
void MediaLoop::apply_host_clipboard(const wire::HostClipboard& update) {
  if (!clipboard_ || clipboard_lane_) {
    // Once a session: a host that keeps sending them would otherwise fill the log with the line.
    if (summary_.clipboard_dropped++ == 0) {
      kLog.warn("clipboard: the host sent an update for a session with no clipboard redirection");
    }
    return;
  }
  const lanes::ApplyOutcome outcome = clipboard_->lock()->apply(update.text, Clock::now());
  if (outcome != lanes::ApplyOutcome::Done && outcome != lanes::ApplyOutcome::Held) {
    kLog.warn("clipboard: refused an update from the host", {{"reason", lanes::refusal_reason(outcome)}});
  }
}

void MediaLoop::request_audio_quality(AudioFormat format) {
  if (!in_.connection) return;  // no lane to ask on, so nothing is asked
  kLog.info("audio: asked the host for this audio quality",
            {{"max_kbps", format.max_kbps}, {"channels", format.channels}});
  if (audio_request_) {
    audio_request_->set(format);
    return;
  }
  audio_request_.emplace(format);
  audio_quality_lane_.emplace(executor_, small_message_lane(*in_.connection, audio_request_->watch()));
}

std::vector<FollowingLane> MediaLoop::following_lanes() {
  std::vector<FollowingLane> lanes;
  if (input_replacements_) {
    lanes.push_back({.tag = lanes::LaneTag::Input,
                     .stays = "input: could not open a lane on the new path; it stays where it was",
                     .take = [this](quic::BiStream lane) {
                       std::ignore = input_replacements_->try_send(std::move(lane.send));
                       input_lane_recv_.emplace(std::move(lane.recv));
                     }});
  }
  if (clipboard_lane_) {
    lanes.push_back({.tag = lanes::LaneTag::Clipboard,
                     .stays = "clipboard: could not open a lane on the new path; it stays where it was",
                     .take = [this](quic::BiStream lane) { clipboard_follows_media(std::move(lane)); }});
  }
  return lanes;
}

// Each lane that runs opens again on the new connection, in the order of following_lanes(); one that cannot be
// opened there stays where it was, and the media moves all the same.
Task<void> MediaLoop::lanes_follow_media(quic::Connection connection) {
  const quic::SocketAddress peer = connection.remote_address();
  for (FollowingLane& lane : following_lanes()) {
    auto opened = co_await lanes::open_lane(connection, lane.tag);
    if (opened) {
      lane.take(std::move(*opened));
    } else {
      kLog.warn(lane.stays, {{"error", opened.error()}, {"peer", peer}});
    }
  }
  kLog.info("p2p: input and clipboard follow the media", {{"peer", peer}});
}

// The new lane takes over the polling; the old one, its retire sender dropped, stops sending and still applies what
// the host sent on it before it saw the move.
void MediaLoop::clipboard_follows_media(quic::BiStream lane) {
  auto [retire, retire_in] = make_channel<std::monostate>(1);
  clipboard_retire_.emplace(std::move(retire));
  std::erase_if(retired_clipboard_lanes_, [](const SideTask& task) { return task.ready(); });
  retired_clipboard_lanes_.push_back(std::move(*clipboard_lane_));
  clipboard_lane_.emplace(
      executor_, count_sent(lanes::clipboard_lane(std::move(lane), clipboard_, std::move(retire_in)), clipboard_sent_));
}

}  // namespace tavrel::media
