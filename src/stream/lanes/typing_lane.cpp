#include "stream/lanes/typing_lane.hpp"

#include <chrono>

#include "common/base/log.hpp"
#include "stream/lanes/lanes.hpp"
#include "transport/async/deadline.hpp"
#include "transport/quic/framing.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::lanes {

namespace {

constexpr log::Target kLog{"vesk_media::pipeline"};

Task<Result<TypeTextReply>> exchange(std::string text, quic::Connection connection) {
  CO_TRY_ASSIGN(quic::BiStream lane, co_await open_lane(connection, LaneTag::Typing));
  Bytes body;
  quic::CompactWriter(body).text(text);
  CO_TRY(co_await quic::send_frame(lane.send, body), "sending the text");
  std::ignore = lane.send.finish();
  co_return co_await quic::recv_message<TypeTextReply>(lane.recv, kTypeReplyMax);
}

}  // namespace

Result<TypeTextReply> TypeTextReply::read(quic::CompactReader& reader) {
  const uint32_t variant = TRY(reader.variant(2));
  TypeTextReply reply{.whole = variant == 0, .typed = TRY(reader.u32())};
  if (!reply.whole) reply.reason = TRY(reader.text());
  return reply;
}

Task<Result<uint32_t>> await_type_reply(std::string text, quic::Connection connection) {
  auto outcome = co_await within(kTypeReplyWait, exchange(std::move(text), std::move(connection)));
  if (!outcome) {
    co_return fail("the host did not answer within {}s; a host older than Type Clipboard ignores it",
                   std::chrono::duration_cast<std::chrono::seconds>(kTypeReplyWait).count());
  }
  if (!*outcome) {
    co_return fail("the host did not answer ({}); a host older than Type Clipboard ignores it",
                   outcome->error().chain());
  }
  const TypeTextReply& reply = **outcome;
  if (reply.whole) co_return reply.typed;
  if (reply.typed == 0) co_return fail("the host typed nothing: {}", reply.reason);
  co_return fail("the host typed only the first {} characters: {}", reply.typed, reply.reason);
}

Task<void> typing_task(std::string text, quic::Connection connection) {
  const auto typed = co_await await_type_reply(std::move(text), std::move(connection));
  if (typed) {
    kLog.info("typing: the host typed the clipboard", {{"chars", *typed}});
  } else {
    kLog.warn("typing: the clipboard was not typed", {{"error", typed.error()}});
  }
}

}  // namespace tavrel::lanes
