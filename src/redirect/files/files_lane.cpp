#include "redirect/files/files_lane.hpp"

#include <asio/co_spawn.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "common/base/log.hpp"
#include "stream/media/lanes.hpp"
#include "stream/media/loop_sources.hpp"
#include "transport/async/select.hpp"
#include "transport/async/side_task.hpp"
#include "transport/quic/framing.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::files {

namespace {

constexpr log::Target kLog{"vesk_client::files"};

// Runs `work` on the disk thread and comes back with its answer.
template <class Work>
Task<Reaction> on_disk(asio::thread_pool& disk, Work work) {
  co_return co_await asio::co_spawn(
      disk.get_executor(), [&]() -> Task<Reaction> { co_return work(); }, asio::use_awaitable);
}

Task<void> write_lane(quic::SendStream send, Receiver<FileMessage> control) {
  while (auto message = co_await control.receive()) {
    if (!co_await quic::send_frame(send, encode_file_message(*message))) co_return;
  }
  std::ignore = send.finish();
}

Task<void> read_lane(quic::RecvStream recv, Sender<FileMessage> incoming) {
  for (;;) {
    auto body = co_await quic::read_frame(recv, kFileFrameMax);
    if (!body) co_return;
    auto message = decode_file_message(*body);
    if (!message) {
      kLog.warn("files: the host sent something that is not a files message", {{"error", message.error()}});
      co_return;
    }
    if (!co_await incoming.send(std::move(*message))) co_return;
  }
}

class Lane {
 public:
  Lane(FilesLaneParts parts, Sender<FileMessage> control, std::shared_ptr<CancelledIds> cancelled)
      : parts_(std::move(parts)),
        control_(std::move(control)),
        cancelled_(cancelled),
        receiving_(std::make_unique<ReceivingSide>(ReceivePolicy{}, parts_.target, std::move(cancelled))) {}

  // False once the lane is to end.
  Task<bool> on_message(FileMessage message) {
    const Reaction reaction = co_await on_disk(
        *parts_.disk, [&, message = std::move(message)]() mutable { return receiving_->receive(std::move(message)); });
    pass_on(reaction);
    co_return !reaction.stop;
  }

  Task<void> on_command(FileCommand command) {
    if (const auto* cancel = std::get_if<command::Cancel>(&command)) {
      cancelled_->lock()->insert(cancel->id);
      std::ignore = control_.try_send(message::Cancel{cancel->id});
      co_return;
    }
    const auto& answer = std::get<command::Answer>(command);
    pass_on(co_await on_disk(*parts_.disk,
                             [&] { return receiving_->decide(answer.id, answer.size, answer.accept, answer.chosen); }));
  }

  // What was cut off with the lane failed: the host is gone.
  Task<void> lose_the_rest() {
    if (const auto& pending = receiving_->pending()) {
      std::ignore = parts_.events.try_send(event::Failed{Lost{}, pending->id, true});
    }
    if (const auto id = receiving_->current_id())
      std::ignore = parts_.events.try_send(event::Failed{Lost{}, *id, true});
    co_await on_disk(*parts_.disk, [&] {
      receiving_.reset();  // deletes the partial file and folder
      return Reaction{};
    });
  }

 private:
  void pass_on(const Reaction& reaction) {
    for (const FileMessage& message : reaction.send) std::ignore = control_.try_send(message);
    for (const FileEvent& event : reaction.events) std::ignore = parts_.events.try_send(event);
  }

  FilesLaneParts parts_;
  Sender<FileMessage> control_;
  std::shared_ptr<CancelledIds> cancelled_;
  std::unique_ptr<ReceivingSide> receiving_;
};

}  // namespace

Task<void> run_files_lane(quic::Connection connection, FilesLaneParts parts) {
  auto lane = co_await media::open_lane(connection, media::LaneTag::Files);
  if (!lane) {
    kLog.warn("files: the lane would not open", {{"error", lane.error()}});
    co_return;
  }
  const Executor executor = co_await asio::this_coro::executor;
  auto [control, control_in] = make_channel<FileMessage>(kUnbounded);
  auto [incoming, incoming_in] = make_channel<FileMessage>(1);
  const SideTask writer(executor, write_lane(std::move(lane->send), std::move(control_in)));
  SideTask reader(executor, read_lane(std::move(lane->recv), std::move(incoming)));
  Receiver<FileCommand> commands = std::move(parts.commands);
  Lane state(std::move(parts), std::move(control), std::make_shared<CancelledIds>());
  media::Maybe<Receiver<FileCommand>> command_source(&commands);
  for (;;) {
    const auto ready = co_await first_ready(std::nullopt, incoming_in, command_source);
    if (!ready) continue;
    if (*ready == 0) {
      auto message = incoming_in.try_receive();
      if (!message || !co_await state.on_message(std::move(*message))) break;
    } else if (auto command = commands.try_receive()) {
      co_await state.on_command(std::move(*command));
    } else if (commands.is_finished()) {
      command_source.arm(nullptr);
    }
  }
  reader.stop();
  co_await state.lose_the_rest();
}

}  // namespace tavrel::files
