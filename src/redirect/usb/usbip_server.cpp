#include "redirect/usb/usbip_server.hpp"

#include <asio/this_coro.hpp>

#include <tuple>

#include "common/base/overloaded.hpp"
#include "redirect/usb/endpoint_workers.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/deadline.hpp"
#include "transport/async/side_task.hpp"

namespace tavrel::usb {
namespace {

constexpr Duration kWriterGrace = std::chrono::seconds(2);
constexpr Duration kRoomPoll = std::chrono::milliseconds(5);
constexpr size_t kReadChunk = 64 * 1024;

Task<void> write_replies(quic::SendStream send, Receiver<UsbIpReply> replies) {
  while (auto reply = co_await replies.receive()) {
    if (!co_await send.write_all(encode_reply(*reply))) co_return;
  }
  std::ignore = send.finish();
}

// Reads commands until the desktop finishes the stream or one fails, and hands them on.
Task<Result<>> dispatch(quic::RecvStream& recv, ServeTable& table, EndpointWorkers& workers,
                        Sender<UsbIpReply>& replies) {
  CommandReader reader;
  Bytes chunk(kReadChunk);
  for (;;) {
    CO_TRY_ASSIGN(const size_t got, co_await recv.read_some(chunk));
    if (got == 0) co_return reader.finish();
    CO_TRY_ASSIGN(auto commands, reader.feed(ByteView(chunk).first(got)));
    for (UsbIpCommand& command : commands) {
      if (const auto* unlink = std::get_if<Unlink>(&command)) {
        if (auto now = table.unlink(unlink->seqnum, unlink->unlink_seqnum)) std::ignore = replies.try_send(*now);
        continue;
      }
      auto& submit = std::get<Submit>(command);
      while (!workers.has_room(submit)) co_await sleep_for(kRoomPoll);  // the device drains slower than this
      CancelFlag cancel = table.submitted(submit.seqnum);
      CO_TRY(workers.submit(std::move(submit), std::move(cancel)));
    }
  }
}

}  // namespace

Task<Result<>> serve_usbip(std::shared_ptr<UsbDevice> device, quic::RecvStream& recv, quic::SendStream send) {
  auto table = std::make_shared<ServeTable>(device->interface_state());
  auto [replies, outgoing] = make_channel<UsbIpReply>(kUnbounded);
  SideTask writer(co_await asio::this_coro::executor, write_replies(std::move(send), std::move(outgoing)));
  Result<> ended;
  {
    auto worker_replies = replies;
    EndpointWorkers workers(device, table, [worker_replies](UsbIpReply reply) mutable {
      std::ignore = worker_replies.try_send(std::move(reply));
    });
    ended = co_await dispatch(recv, *table, workers, replies);
    table->cancel_all();
  }  // the workers end after what is queued for them; their transfers are cancelled at their first wait
  {
    [[maybe_unused]] auto dropped = std::move(replies);
  }
  if (!ended) {
    writer.stop();
  } else {
    std::ignore = co_await within(kWriterGrace, writer.ended());
  }
  table->cancel_all();
  co_return ended;
}

}  // namespace tavrel::usb
