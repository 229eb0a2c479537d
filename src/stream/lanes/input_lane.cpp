#include "stream/lanes/input_lane.hpp"

#include <algorithm>
#include <functional>

#include "common/base/log.hpp"
#include "stream/wire/message_codec.hpp"
#include "transport/async/select.hpp"
#include "transport/quic/framing.hpp"

namespace tavrel::lanes {
namespace {

constexpr log::Target kLog{"vesk_media::input"};

}  // namespace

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

// Looked at before and after each write, so that an event's departure is seen before the next one's can pass it.
void InputLaneWriter::note_departures() {
  if (!latency_ || !current_) return;
  if (const auto report = latency_->on_departed(current_->progress().departed)) {
    kLog.debug("client: input latency, from the window's message to the event's first UDP send",
               {{"p50_us", report->p50_us}, {"p99_us", report->p99_us}, {"events", report->events}});
  }
}

Task<void> InputLaneWriter::send_or_queue(wire::InputEvent event, std::optional<Instant> taken_at) {
  if (!backlog_.empty() || !current_) {
    backlog_.push(std::move(event));
    co_return;
  }
  note_departures();
  const Bytes body = wire::encode_lane_message(event);
  if (!co_await quic::send_frame(*current_, body)) {
    take_back_unacknowledged();
    current_.reset();  // finishes what it can of the stream; the next one comes with a path change
    backlog_.push(std::move(event));
    co_return;
  }
  const uint64_t end = current_->progress().written;
  unacknowledged_.push_back({.end = end, .event = std::move(event)});
  if (latency_ && taken_at) latency_->on_written(end, *taken_at);
  note_departures();
  forget_acknowledged();
}

Task<void> InputLaneWriter::replace(quic::SendStream stream) {
  if (current_ && !current_->can_deliver()) take_back_unacknowledged();
  unacknowledged_.clear();  // the old stream, finished below, still delivers the rest
  if (latency_) latency_->restart();
  current_ = std::move(stream);
  for (auto& event : backlog_.take_all()) co_await send_or_queue(std::move(event));
}

Task<void> lane_pump(quic::SendStream first, Receiver<wire::TakenInput> events,
                     Receiver<quic::SendStream> replacements) {
  // A burst of a less urgent stream's packets gives the thread up while the window's events wait here.
  const std::function<bool()> events_waiting = events.waiting_probe();
  first.set_waiting_upstream(events_waiting);
  InputLaneWriter writer(std::move(first), kLog.enabled(log::Level::Debug));
  bool replacements_open = true;
  for (;;) {
    if (replacements_open) {
      if (auto stream = replacements.try_receive()) {
        stream->set_waiting_upstream(events_waiting);
        co_await writer.replace(std::move(*stream));
        continue;
      }
      if (replacements.is_finished()) replacements_open = false;
    }
    if (auto taken = events.try_receive()) {
      co_await writer.send_or_queue(std::move(taken->event), taken->taken_at);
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

}  // namespace tavrel::lanes
