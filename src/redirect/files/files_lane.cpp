#include "redirect/files/files_lane.hpp"

#include <asio/this_coro.hpp>

#include <memory>

#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "redirect/files/on_disk.hpp"
#include "redirect/files/uploads.hpp"
#include "stream/lanes/lanes.hpp"
#include "stream/wire/payload_codec.hpp"
#include "transport/async/select.hpp"
#include "transport/async/side_task.hpp"
#include "transport/async/wait_sources.hpp"
#include "transport/quic/framing.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::files {

namespace {

constexpr log::Target kLog{"vesk_client::files"};
// Answers and refusals waiting for the lane; past this many the desktop's messages wait in QUIC's flow control.
constexpr size_t kControlMost = 64;

// Answers and cancels overtake file data waiting in the bulk queue.
Task<void> write_lane(quic::SendStream send, Receiver<FileMessage> control, Receiver<FileMessage> bulk) {
  for (;;) {
    co_await first_ready(std::nullopt, control, bulk);
    auto message = control.try_receive();
    if (!message) message = bulk.try_receive();
    if (!message) break;  // a queue closed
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
  Lane(FilesLaneParts parts, Sender<FileMessage> control, Uploads& uploads, Sender<Path> upload_requests,
       std::shared_ptr<CancelledIds> cancelled)
      : parts_(std::move(parts)),
        control_(std::move(control)),
        uploads_(uploads),
        upload_requests_(std::move(upload_requests)),
        cancelled_(cancelled),
        receiving_(std::make_unique<ReceivingSide>(parts_.policy, parts_.target, std::move(cancelled))) {}

  // False once the lane is to end.
  Task<bool> on_message(FileMessage message) {
    const Reaction reaction = co_await on_disk(
        *parts_.disk, [&, message = std::move(message)]() mutable { return receiving_->receive(std::move(message)); });
    co_await pass_on(reaction);
    co_return !reaction.stop;
  }

  Task<void> on_command(FileCommand command) {
    if (const auto* cancel = std::get_if<command::Cancel>(&command)) {
      cancelled_->lock()->insert(cancel->id);  // remembered, also between a folder's files
      std::ignore = co_await control_.send(message::Cancel{cancel->id});
      co_await uploads_.deliver(cancel->id, answer::Cancelled{});
      co_return;
    }
    if (auto* upload = std::get_if<command::SendPath>(&command)) {
      std::ignore = upload_requests_.try_send(std::move(upload->path));
      co_return;
    }
    if (std::holds_alternative<command::TransferBar>(command)) {
      std::ignore = co_await control_.send(message::TransferBar{});
      co_return;
    }
    const auto& answer = std::get<command::Answer>(command);
    const Reaction reaction = co_await on_disk(
        *parts_.disk, [&] { return receiving_->decide(answer.id, answer.size, answer.accept, answer.chosen); });
    co_await pass_on(reaction);
  }

  // What was cut off with the lane failed: the host is gone. An upload under way says so too.
  Task<void> lose_the_rest() {
    for (event::Failed& lost : parts_.under_way->take().lost()) std::ignore = parts_.events.try_send(std::move(lost));
    co_await on_disk(*parts_.disk, [&] {
      receiving_.reset();  // deletes the partial file and folder
      return Reaction{};
    });
  }

 private:
  // What goes back to the desktop waits for room, as do the answers for the upload that waits: a desktop that sends
  // and does not read is read no further.
  Task<void> pass_on(const Reaction& reaction) {
    {
      auto under_way = parts_.under_way->lock();
      under_way->pending = receiving_->pending() ? std::optional(receiving_->pending()->id) : std::nullopt;
      under_way->receiving = receiving_->current_id();
    }
    for (const auto& [id, answer] : reaction.answers) co_await uploads_.deliver(id, answer);
    for (const FileMessage& message : reaction.send) std::ignore = co_await control_.send(message);
    for (const FileEvent& event : reaction.events) std::ignore = parts_.events.try_send(event);
  }

  FilesLaneParts parts_;
  Sender<FileMessage> control_;
  Uploads& uploads_;
  Sender<Path> upload_requests_;
  std::shared_ptr<CancelledIds> cancelled_;
  std::unique_ptr<ReceivingSide> receiving_;
};

// The uploads belong to their task as much as to the lane: stopping a task only asks it to end where it next waits,
// so it may run on for a step after the lane's frame has gone.
Task<void> run_uploads(std::shared_ptr<Uploads> uploads, Receiver<Path> requests) {
  co_await uploads->run(std::move(requests));
}

}  // namespace

std::vector<event::Failed> UnderWay::lost() const {
  std::vector<event::Failed> events;
  if (sending) events.push_back({Lost{}, *sending, false});
  if (pending) events.push_back({Lost{}, *pending, true});
  if (receiving) events.push_back({Lost{}, *receiving, true});
  return events;
}

Task<void> run_files_lane(quic::Connection connection, FilesLaneParts parts) {
  auto lane = co_await lanes::open_lane(connection, lanes::LaneTag::Files);
  if (!lane) {
    kLog.warn("files: the lane would not open", {{"error", lane.error()}});
    co_return;
  }
  const Executor executor = co_await asio::this_coro::executor;
  auto [control, control_in] = make_channel<FileMessage>(kControlMost);
  auto [bulk, bulk_in] = make_channel<FileMessage>(4);
  auto [incoming, incoming_in] = make_channel<FileMessage>(1);
  auto [requests, requests_in] = make_channel<Path>(kUnbounded);
  auto cancelled = std::make_shared<CancelledIds>();
  const SideTask writer(executor, write_lane(std::move(lane->send), std::move(control_in), std::move(bulk_in)));
  SideTask reader(executor, read_lane(std::move(lane->recv), std::move(incoming)));
  const auto uploads = std::make_shared<Uploads>(parts.policy, parts.disk, control, std::move(bulk), parts.events,
                                                 cancelled, parts.under_way);
  SideTask uploading(executor, run_uploads(uploads, std::move(requests_in)));
  Receiver<FileCommand> commands = std::move(parts.commands);
  Lane state(std::move(parts), std::move(control), *uploads, std::move(requests), cancelled);
  Maybe<Receiver<FileCommand>> command_source(&commands);
  // Turn about when both wait: a desktop streaming a download keeps its side always ready, and the person's
  // cancel or answer must not wait for the file's end.
  bool commands_first = false;
  for (;;) {
    auto ready = commands_first ? co_await first_ready(std::nullopt, command_source, incoming_in)
                                : co_await first_ready(std::nullopt, incoming_in, command_source);
    if (!ready) continue;
    if (commands_first) *ready = 1 - *ready;  // 0: the desktop's message, 1: the person's command
    commands_first = !commands_first;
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
  uploading.stop();
  co_await state.lose_the_rest();
}

}  // namespace tavrel::files
