#include "stream/lanes/clipboard_lane.hpp"

#include <asio/this_coro.hpp>

#include <atomic>
#include <variant>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "stream/wire/message_codec.hpp"
#include "stream/wire/payload_codec.hpp"
#include "transport/async/select.hpp"
#include "transport/async/side_task.hpp"
#include "transport/quic/framing.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::lanes {

namespace {

constexpr log::Target kLog{"vesk_media::lanes"};

// Ticks that the link was too slow for are skipped, not queued.
Instant next_tick(Instant previous, Instant now) {
  const Instant next = previous + kClipboardPoll;
  return next > now ? next : now + kClipboardPoll;
}

// Polls and sends until retired or a write fails; a retired sender finishes its half of the lane.
Task<void> send_updates(quic::SendStream send, SharedWatcher watcher, RetireSignal retire,
                        std::shared_ptr<std::atomic<uint64_t>> sent) {
  Instant tick = Clock::now();  // the first tick is at once
  for (;;) {
    const auto ready = co_await first_ready(tick, retire);
    if (ready) break;  // retired, or the session let go of the signal
    tick = next_tick(tick, Clock::now());
    std::optional<std::string> text = watcher->lock()->poll(Clock::now());
    if (!text) continue;
    const Bytes body = wire::encode_clipboard_update(clipboard_wire_from_text(*text));
    if (!co_await quic::send_frame(send, body)) co_return;
    sent->fetch_add(1);
  }
  std::ignore = send.finish();
}

void apply_update(const wire::ClipboardWire& update, Shared<ClipboardWatcher>& watcher) {
  auto text = clipboard_text_from_wire(update);
  if (!text) {
    kLog.warn("clipboard: refused an update that would not decode within the size limit", {{"error", text.error()}});
    return;
  }
  const ApplyOutcome outcome = watcher.lock()->apply(*text, Clock::now());
  if (outcome != ApplyOutcome::Done && outcome != ApplyOutcome::Held) {
    kLog.warn("clipboard: refused an update from the peer", {{"reason", refusal_reason(outcome)}});
  }
}

}  // namespace

wire::ClipboardWire clipboard_wire_from_text(std::string_view text) { return wire::encode_payload(bytes_of(text)); }

Result<std::string> clipboard_text_from_wire(const wire::ClipboardWire& wire) {
  const Bytes bytes = TRY(wire::decode_payload(wire, kClipboardTextMax));
  std::string text(text_of(bytes));
  if (!is_utf8(text)) return fail("the clipboard update is not UTF-8");
  return text;
}

Task<uint64_t> clipboard_lane(quic::BiStream lane, SharedWatcher watcher, RetireSignal retire) {
  auto sent = std::make_shared<std::atomic<uint64_t>>(0);
  {
    const SideTask sender(co_await asio::this_coro::executor,
                          send_updates(std::move(lane.send), watcher, std::move(retire), sent));
    for (;;) {
      auto body = co_await quic::read_frame(lane.recv, kClipboardFrameMax);
      if (!body) break;  // the host finished its side, the frame was too long, or the lane broke
      auto update = wire::decode_clipboard_update(*body);
      if (!update) break;
      apply_update(*update, *watcher);
    }
  }  // the sender stops here; its half of the lane finishes as it goes
  co_return sent->load();
}

}  // namespace tavrel::lanes
