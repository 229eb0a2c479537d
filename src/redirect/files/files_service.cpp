#include "redirect/files/files_service.hpp"

#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "redirect/files/transfer_status.hpp"

// MinGW's GCC 14 at -O2 pairs Asio's coroutine-frame allocation, which falls back to the global operator new, with
// the frame's own operator delete, and calls it a mismatch; the two match by Asio's design.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace tavrel::files {

namespace {

constexpr log::Target kLog{"vesk_client::files"};

}  // namespace

void FilesService::start_lane(quic::Connection connection) {
  if (!runtime_) {
    kLog.warn("files: the host reads files, but this window has no runtime for the lane");
    return;
  }
  forget_session_lane();
  auto [events, events_in] = make_channel<FileEvent>(kUnbounded);
  auto [commands, commands_in] = make_channel<FileCommand>(kUnbounded);
  commands_->set(commands);
  under_way_ = std::make_shared<Shared<UnderWay>>();
  events_.emplace(*runtime_, show_events(std::move(events_in), commands));
  lane_.emplace(*runtime_, run_files_lane(std::move(connection), {.target = targets_(),
                                                                  .events = std::move(events),
                                                                  .commands = std::move(commands_in),
                                                                  .disk = disk_,
                                                                  .under_way = under_way_}));
  kLog.info("files: the host reads files; its lane is open");
}

// The slot is emptied with its connection: nothing goes to a host that has gone. What the lane had under way failed
// with it, and the person is told so, as when the host ends the lane.
void FilesService::forget_session_lane() {
  commands_->set(std::nullopt);
  lane_.reset();
  events_.reset();
  if (!under_way_) return;
  for (const event::Failed& lost : under_way_->take().lost()) {
    notices_->set(outcome_text(lost.failure));
    on_failed(lost);
  }
  under_way_.reset();
}

void FilesService::let_runtime_go() {
  forget_session_lane();
  disk_->join();
  runtime_.reset();
}

std::optional<std::string> FilesService::cannot_send(const std::optional<Sender<FileCommand>>& lane,
                                                     const std::optional<wire::FolderAccess>& host) {
  if (!lane) return "This desktop can't take files";
  if (host != wire::FolderAccess::ReadWrite) return "This desktop doesn't allow uploads";
  return std::nullopt;
}

void FilesService::pick_and_upload() {
  if (auto refused = cannot_send(commands_->get(), host_folder_->get())) {
    notices_->set(std::move(refused));
    return;
  }
  // The picker's thread hands each path over; the checks are made again, as for a drop.
  front_end_->pick_files([commands = commands_, host = host_folder_, notices = notices_](Path path) {
    auto lane = commands->get();
    if (auto refused = cannot_send(lane, host->get())) return notices->set(std::move(refused));
    std::ignore = lane->try_send(command::SendPath{std::move(path)});
  });
}

void FilesService::send_path(Path path) {
  auto lane = commands_->get();
  if (auto refused = cannot_send(lane, host_folder_->get())) return notices_->set(std::move(refused));
  std::ignore = lane->try_send(command::SendPath{std::move(path)});
}

void FilesService::show_transfer_bar() {
  auto lane = commands_->get();
  if (!lane) return notices_->set("This desktop can't take files");
  std::ignore = lane->try_send(command::TransferBar{});
}

void FilesService::show_last_download() {
  if (auto path = last_download_->get()) {
    front_end_->show(*path);
  } else {
    notices_->set("Nothing has been received yet");
  }
}

Task<void> FilesService::show_events(Receiver<FileEvent> events, Sender<FileCommand> commands) {
  TransferStatus status;
  while (auto event = co_await events.receive()) {
    if (auto text = status.text_for(*event)) notices_->set(std::move(text));
    std::visit(Overloaded{
                   [&](const event::AskToSave& offer) {
                     front_end_->ask_to_save(offer, [commands, id = offer.id, size = offer.size](
                                                        bool accept, std::optional<Path> chosen) mutable {
                       std::ignore = commands.try_send(
                           command::Answer{.id = id, .size = size, .accept = accept, .chosen = std::move(chosen)});
                     });
                   },
                   [&](const event::Started& started) {
                     kLog.info(started.receiving ? "files: receiving" : "files: sending",
                               {{"name", started.name}, {"size", started.size}});
                   },
                   [](const event::Progress&) {},
                   [&](const event::Finished& finished) {
                     if (!finished.receiving) {
                       kLog.info("files: sent", {{"name", finished.final_name}, {"bytes", finished.bytes}});
                     }
                     if (finished.path) last_download_->set(finished.path);
                     front_end_->saved(finished);
                   },
                   [&](const event::Failed& failed) { on_failed(failed); },
               },
               *event);
  }
}

void FilesService::on_failed(const event::Failed& failed) {
  front_end_->withdraw(failed.id);
  const std::string text = outcome_text(failed.failure);
  kLog.warn("files: a transfer failed", {{"id", failed.id}, {"why", text}});
  front_end_->failed(failed.id, text);
}

}  // namespace tavrel::files
