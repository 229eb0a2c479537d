#include "redirect/usb/usbip_server.hpp"

#include <asio/this_coro.hpp>

#include <atomic>
#include <tuple>

#include "common/base/overloaded.hpp"
#include "redirect/usb/endpoint_workers.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/select.hpp"
#include "transport/async/side_task.hpp"

namespace tavrel::usb {
namespace {

constexpr Duration kWriterGrace = std::chrono::seconds(2);
constexpr size_t kReadChunk = 64 * 1024;
// Replies waiting for the lane, headers and IN data. A desktop that sends reads or unlinks and does not take the
// replies is read no further while this much waits: its commands then stay in QUIC's flow control, not in this
// computer's memory.
constexpr size_t kMostReplyBytes = 32 * 1024 * 1024;

size_t reply_bytes(const UsbIpReply& reply) {
  const auto* submitted = std::get_if<SubmitReply>(&reply);
  return kHeaderSize + (submitted ? submitted->data.size() : 0);
}

// The bytes of the replies queued for the lane, from the workers' threads and the serving task, and the wake for a
// reader that waits for them to fit the budget again: the writer frees room as it writes, and once it has gone
// nothing is held any more (what is queued then is dropped). Ready, for first_ready, while there is room.
class ReplyRoom {
 public:
  void take(size_t bytes) { bytes_ += bytes; }
  void give_back(size_t bytes) {
    bytes_ -= bytes;
    wakes_.wake_all();
  }
  void writer_gone() {
    writer_gone_ = true;
    wakes_.wake_all();
  }

  bool ready() const { return bytes_ <= kMostReplyBytes || writer_gone_; }
  WakeList& wakes() const { return wakes_; }

 private:
  std::atomic<size_t> bytes_{0};
  std::atomic<bool> writer_gone_{false};
  mutable WakeList wakes_;
};

using SharedRoom = std::shared_ptr<ReplyRoom>;

// Queues a reply unless the writer has gone.
void queue_reply(Sender<UsbIpReply>& replies, ReplyRoom& room, UsbIpReply reply) {
  const size_t bytes = reply_bytes(reply);
  room.take(bytes);
  if (!replies.try_send(std::move(reply))) room.give_back(bytes);
}

Task<void> write_replies(quic::SendStream send, Receiver<UsbIpReply> replies, SharedRoom room) {
  struct Gone {
    ReplyRoom& room;
    ~Gone() { room.writer_gone(); }  // however the writer ends, stopped from outside too
  } const gone{*room};
  while (auto reply = co_await replies.receive()) {
    const bool written = (co_await send.write_all(encode_reply(*reply))).has_value();
    room->give_back(reply_bytes(*reply));
    if (!written) co_return;
  }
  std::ignore = send.finish();
}

// Reads commands until the desktop finishes the stream or one fails, and hands them on.
Task<Result<>> dispatch(quic::RecvStream& recv, ServeTable& table, EndpointWorkers& workers,
                        Sender<UsbIpReply>& replies, ReplyRoom& room) {
  CommandReader reader;
  Bytes chunk(kReadChunk);
  for (;;) {
    CO_TRY_ASSIGN(const size_t got, co_await recv.read_some(chunk));
    if (got == 0) co_return reader.finish();
    CO_TRY_ASSIGN(auto commands, reader.feed(ByteView(chunk).first(got)));
    for (UsbIpCommand& command : commands) {
      co_await first_ready(std::nullopt, room);
      if (const auto* unlink = std::get_if<Unlink>(&command)) {
        if (auto now = table.unlink(unlink->seqnum, unlink->unlink_seqnum)) queue_reply(replies, room, *now);
        continue;
      }
      auto& submit = std::get<Submit>(command);
      co_await first_ready(std::nullopt, workers.room_for(submit));  // the device drains slower than this
      // A second transfer under the number of one in flight would take its place: an unlink of that number could
      // no longer reach the first, and each reply would answer for either.
      CancelFlag cancel = table.submitted(submit.seqnum);
      if (!cancel)
        co_return fail("the desktop sent a second request with sequence number {} while the first ran", submit.seqnum);
      CO_TRY(workers.submit(std::move(submit), std::move(cancel)));
    }
  }
}

// Cancels every transfer in flight when the serving ends, whichever way: a lending stopped from outside unwinds
// through the read it was parked in, and a worker still waiting in the driver would otherwise hold the device (and
// keep it from this computer) for as long as the device had nothing to say.
class CancelOnExit {
 public:
  explicit CancelOnExit(ServeTable& table) : table_(table) {}
  ~CancelOnExit() { table_.cancel_all(); }
  CancelOnExit(const CancelOnExit&) = delete;
  CancelOnExit& operator=(const CancelOnExit&) = delete;

 private:
  ServeTable& table_;
};

}  // namespace

Task<Result<>> serve_usbip(std::shared_ptr<UsbDevice> device, quic::RecvStream& recv, quic::SendStream send) {
  auto table = std::make_shared<ServeTable>(device->interface_state());
  const CancelOnExit cancel_at_last(*table);
  auto [replies, outgoing] = make_channel<UsbIpReply>(kUnbounded);  // bounded by what dispatch lets in
  const auto room = std::make_shared<ReplyRoom>();
  SideTask writer(co_await asio::this_coro::executor, write_replies(std::move(send), std::move(outgoing), room));
  Result<> ended;
  {
    auto worker_replies = replies;
    EndpointWorkers workers(device, table, [worker_replies, room](UsbIpReply reply) mutable {
      queue_reply(worker_replies, *room, std::move(reply));
    });
    const CancelOnExit cancel_first(*table);  // before the workers' queues close, on every way out
    ended = co_await dispatch(recv, *table, workers, replies, *room);
  }  // the workers end after what is queued for them; their transfers are cancelled at their first wait
  {
    [[maybe_unused]] auto dropped = std::move(replies);
  }
  if (!ended) {
    writer.stop();
  } else {
    std::ignore = co_await within(kWriterGrace, writer.ended());
  }
  co_return ended;
}

}  // namespace tavrel::usb
