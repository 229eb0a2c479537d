#include "stream/media/input_lane.hpp"

#include <algorithm>

#include "stream/wire/message_codec.hpp"
#include "transport/async/select.hpp"
#include "transport/quic/framing.hpp"

namespace tavrel::media {

void InputBacklog::push(wire::InputEvent event) {
  events_.push_back(std::move(event));
  if (events_.size() <= kInputBacklogBound) return;
  const auto pointer = std::ranges::find_if(
      events_, [](const wire::InputEvent& waiting) { return std::holds_alternative<wire::PointerMoved>(waiting); });
  if (pointer != events_.end()) events_.erase(pointer);
}

void InputLaneWriter::forget_acknowledged() {
  const uint64_t acknowledged = current_->progress().acknowledged;
  while (!unacknowledged_.empty() && unacknowledged_.front().end <= acknowledged) unacknowledged_.pop_front();
}

void InputLaneWriter::take_back_unacknowledged() {
  forget_acknowledged();
  std::deque<wire::InputEvent> waiting = backlog_.take_all();
  for (Written& written : unacknowledged_) backlog_.push(std::move(written.event));
  unacknowledged_.clear();
  for (wire::InputEvent& event : waiting) backlog_.push(std::move(event));
}

Task<void> InputLaneWriter::send_or_queue(wire::InputEvent event) {
  if (!backlog_.empty() || !current_) {
    backlog_.push(std::move(event));
    co_return;
  }
  const Bytes body = wire::encode_lane_message(event);
  if (!co_await quic::send_frame(*current_, body)) {
    take_back_unacknowledged();
    current_.reset();  // finishes what it can of the stream; the next one comes with a path change
    backlog_.push(std::move(event));
    co_return;
  }
  unacknowledged_.push_back({.end = current_->progress().written, .event = std::move(event)});
  forget_acknowledged();
}

Task<void> InputLaneWriter::replace(quic::SendStream stream) {
  if (current_ && !current_->can_deliver()) take_back_unacknowledged();
  unacknowledged_.clear();  // the old stream, finished below, still delivers the rest
  current_ = std::move(stream);
  for (auto& event : backlog_.take_all()) co_await send_or_queue(std::move(event));
}

Task<void> lane_pump(quic::SendStream first, Receiver<wire::InputEvent> events,
                     Receiver<quic::SendStream> replacements) {
  InputLaneWriter writer(std::move(first));
  bool replacements_open = true;
  for (;;) {
    if (replacements_open) {
      if (auto stream = replacements.try_receive()) {
        co_await writer.replace(std::move(*stream));
        continue;
      }
      if (replacements.is_finished()) replacements_open = false;
    }
    if (auto event = events.try_receive()) {
      co_await writer.send_or_queue(std::move(*event));
      continue;
    }
    if (events.is_finished()) co_return;
    if (replacements_open) {
      co_await first_ready(std::nullopt, replacements, events);
    } else {
      co_await first_ready(std::nullopt, events);
    }
  }
}

}  // namespace tavrel::media
