#pragma once

#include <asio/thread_pool.hpp>

#include <expected>
#include <format>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/base/file.hpp"
#include "common/base/log.hpp"
#include "common/base/text.hpp"
#include "redirect/files/file_event.hpp"
#include "redirect/files/files_lane.hpp"
#include "redirect/files/folder_walk.hpp"
#include "redirect/files/on_disk.hpp"
#include "redirect/files/receiving_side.hpp"
#include "stream/wire/payload_codec.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/task.hpp"

namespace tavrel::files {

// This computer's uploads, one at a time: a file, or a folder walked into its files and empty folders. Each file is
// offered, then read chunk by chunk on the disk thread, so that memory does not grow with it, and finished. Answers
// come from the receiving side's Reaction, through `deliver`, to the one transfer that waits.
class Uploads {
 public:
  Uploads(TransferPolicy policy, std::shared_ptr<asio::thread_pool> disk, Sender<FileMessage> control,
          Sender<FileMessage> bulk, Sender<FileEvent> events, std::shared_ptr<CancelledIds> cancelled,
          SharedUnderWay under_way)
      : policy_(std::move(policy)),
        under_way_(std::move(under_way)),
        disk_(std::move(disk)),
        control_(std::move(control)),
        bulk_(std::move(bulk)),
        events_(std::move(events)),
        cancelled_(std::move(cancelled)) {}

  // Answers held for the transfer that waits. An honest desktop sends two or three for each; an upload that waits for
  // room on the lane takes none, and past this many the lane reads the desktop no further until it does, so that a
  // desktop that sends answers and reads nothing is held back by the stream's flow control.
  static constexpr size_t kAnswersMost = 16;

  // An answer naming the folder reaches a file of that folder that waits: the desktop cancels a folder as a whole.
  // Waits while the waiter holds kAnswersMost answers untaken; one that has since stopped waiting drops it.
  Task<void> deliver(uint64_t id, OfferAnswer answer) {
    if (!waiting_ || (waiting_->id != id && waiting_->folder != id)) co_return;
    Sender<OfferAnswer> answers = waiting_->answers;  // the waiter may change while this waits
    std::ignore = co_await answers.send(std::move(answer));
  }

  Task<void> run(Receiver<Path> requests) {
    while (auto path = co_await requests.receive()) {
      const uint64_t id = ids_.next();
      under_way_->lock()->sending = id;
      const auto info = co_await on_disk(*disk_, [&] { return file_info(*path); });
      auto outcome = info && info->is_folder ? co_await send_folder(id, *path) : co_await send_lone_file(id, *path);
      waiting_.reset();
      under_way_->lock()->sending.reset();
      if (outcome) {
        std::ignore = events_.try_send(std::move(*outcome));
      } else {
        std::ignore = events_.try_send(event::Failed{std::move(outcome.error()), id, false});
      }
    }
  }

 private:
  static constexpr log::Target kLog{"vesk_client::files"};

  using Outcome = std::expected<event::Finished, TransferFailure>;
  using Sent = std::expected<answer::Completed, TransferFailure>;

  struct FileToSend {
    uint64_t id = 0;
    std::string name;
    uint64_t size = 0;
    std::optional<Place> place;  // inside a folder
    uint64_t progress_id = 0;    // the folder's id for a file inside it
    uint64_t bytes_before = 0;   // the folder's bytes sent before this file
  };

  static std::unexpected<TransferFailure> failure(TransferFailure failure) {
    return std::unexpected(std::move(failure));
  }
  static std::unexpected<TransferFailure> failure_text(std::string_view text) {
    return std::unexpected(TransferFailure{std::string(text)});
  }

  static std::optional<TransferFailure> failure_of(const std::optional<OfferAnswer>& answer) {
    if (!answer) return Lost{};
    if (const auto* refused = std::get_if<answer::Refused>(&*answer)) return refused->reason;
    if (std::holds_alternative<answer::Cancelled>(*answer)) return Cancelled{};
    return std::nullopt;
  }

  // From now on `id`'s answers, and those for the folder it is in, come here; whatever waited before gets no more.
  // Each receiver goes once its wait is over, so that an answer still on its way to it is dropped, not held.
  Receiver<OfferAnswer> wait_for(uint64_t id, std::optional<uint64_t> folder = std::nullopt) {
    auto [answers_out, answers] = make_channel<OfferAnswer>(kAnswersMost);
    waiting_.emplace(Waiting{id, folder, std::move(answers_out)});
    return std::move(answers);
  }

  // The first answer to an offer: its final name, or why it will not be taken.
  static Task<std::expected<std::string, TransferFailure>> accepted(Receiver<OfferAnswer>& answers) {
    const auto first = co_await answers.receive();
    if (auto failed = failure_of(first)) co_return failure(std::move(*failed));
    const auto* taken = std::get_if<answer::Accepted>(&*first);
    if (!taken) co_return failure(Lost{});
    co_return taken->final_name;
  }

  // After the last byte: answers until the peer says it has the whole of it.
  static Task<Sent> completed(Receiver<OfferAnswer>& answers) {
    for (;;) {
      const auto answer = co_await answers.receive();
      if (auto failed = failure_of(answer)) co_return failure(std::move(*failed));
      if (const auto* done = std::get_if<answer::Completed>(&*answer)) co_return *done;
    }
  }

  Task<Outcome> send_lone_file(uint64_t id, const Path& path) {
    if (!policy_.may_send) co_return failure(RefuseReason{refuse::NotPermitted{}});
    std::optional<File> file;
    const auto size = co_await on_disk(*disk_, [&]() -> Result<uint64_t> {
      file.emplace(TRY(File::open(path, File::Mode::Read)));
      return file->size();
    });
    const std::string name = path_text(path.filename());
    if (!size) {
      kLog.warn("files: could not open a file to send", {{"error", size.error()}});
      co_return failure_text(std::format("Tavrel could not open {}", name));
    }
    if (auto too_large = policy_.check_byte_limit(*size)) co_return failure(std::move(*too_large));
    auto answers = wait_for(id);
    const FileToSend what{.id = id, .name = name, .size = *size, .progress_id = id};
    auto sent = co_await send_file(what, *file, answers);
    if (!sent) co_return failure(std::move(sent.error()));
    co_return event::Finished{sent->final_name, id, sent->bytes_written, false};
  }

  // A folder that fails at any step is cancelled at the peer, which deletes what it had of it.
  Task<Outcome> send_folder(uint64_t id, const Path& root) {
    auto outcome = co_await folder_steps(id, root);
    if (!outcome) std::ignore = co_await control_.send(message::Cancel{id});
    co_return outcome;
  }

  Task<Outcome> folder_steps(uint64_t id, const Path& root) {
    if (!policy_.may_send) co_return failure(RefuseReason{refuse::NotPermitted{}});
    auto entries = co_await on_disk(*disk_, [&] { return walk_folder(root); });
    if (!entries) {
      kLog.warn("files: could not read the folder being sent", {{"error", entries.error()}});
      co_return failure_text("Tavrel could not read that folder.");
    }
    uint64_t files = 0;
    uint64_t size = 0;
    for (const FileEntry& entry : *entries) {
      if (!entry.name) continue;
      ++files;
      size += entry.size;
    }
    if (auto too_large = policy_.check_byte_limit(size)) co_return failure(std::move(*too_large));
    auto final_name = co_await offer_folder(message::FolderOffer{id, path_text(root.filename()), files, size});
    if (!final_name) co_return failure(std::move(final_name.error()));
    std::ignore = events_.try_send(event::Started{*final_name, id, size, false});
    uint64_t done = 0;
    for (const FileEntry& entry : *entries) {
      // Checked between files too: a cancel that came while nothing was being sent still holds.
      if (cancelled_->lock()->contains(id)) co_return failure(Cancelled{});
      if (!entry.name) {
        if (!co_await bulk_.send(message::FolderDir{id, entry.place})) co_return failure(Lost{});
        continue;
      }
      std::optional<File> file;
      const auto opened = co_await on_disk(*disk_, [&]() -> Result<> {
        file.emplace(TRY(open_in_folder(root, entry)));
        return {};
      });
      if (!opened) co_return failure_text("Tavrel could not read a file in that folder.");
      const uint64_t file_id = ids_.next();
      auto file_answers = wait_for(file_id, id);
      const FileToSend what{.id = file_id,
                            .name = *entry.name,
                            .size = entry.size,
                            .place = Place{id, entry.place},
                            .progress_id = id,
                            .bytes_before = done};
      auto sent = co_await send_file(what, *file, file_answers);
      if (!sent) co_return failure(std::move(sent.error()));
      done += sent->bytes_written;
    }
    auto end_answers = wait_for(id);
    if (!co_await bulk_.send(message::FolderDone{id})) co_return failure(Lost{});
    auto whole = co_await completed(end_answers);
    if (!whole) co_return failure(std::move(whole.error()));
    co_return event::Finished{whole->final_name, id, whole->bytes_written, false};
  }

  // The folder's offer and its first answer. What the desktop says of the folder later reaches its files, and then
  // its end, each of which waits with answers of its own.
  Task<std::expected<std::string, TransferFailure>> offer_folder(message::FolderOffer offer) {
    auto answers = wait_for(offer.folder_id);
    std::ignore = co_await control_.send(std::move(offer));
    co_return co_await accepted(answers);
  }

  Task<Sent> send_file(const FileToSend& what, File& file, Receiver<OfferAnswer>& answers) {
    std::ignore = co_await control_.send(
        message::Offer{.transfer_id = what.id, .name = what.name, .size = what.size, .place = what.place});
    auto final_name = co_await accepted(answers);
    if (!final_name) co_return failure(std::move(final_name.error()));
    if (!what.place) std::ignore = events_.try_send(event::Started{*final_name, what.id, what.size, false});
    auto sent = co_await send_chunks(what, file, answers);
    if (!sent) co_return failure(std::move(sent.error()));
    if (*sent != what.size) {
      std::ignore = co_await control_.send(message::Cancel{what.id});
      co_return failure_text("That file changed while it was being sent.");
    }
    if (!co_await bulk_.send(message::Finish{what.id})) co_return failure(Lost{});
    co_return co_await completed(answers);
  }

  // Reads up to one chunk; an empty answer at the end of the file.
  static Result<Bytes> read_chunk(File& file) {
    Bytes chunk(kChunkMax);
    size_t filled = 0;
    while (filled < chunk.size()) {
      const size_t got = TRY(file.read(std::span(chunk).subspan(filled)));
      if (got == 0) break;
      filled += got;
    }
    chunk.resize(filled);
    return chunk;
  }

  struct CodedChunk {
    size_t size = 0;  // of the file's bytes, before coding
    wire::ClipboardWire coded;
  };

  static Result<CodedChunk> read_coded_chunk(File& file) {
    auto chunk = TRY(read_chunk(file));
    return CodedChunk{.size = chunk.size(), .coded = wire::encode_payload(chunk)};
  }

  bool cancelled(const FileToSend& what) {
    auto ids = cancelled_->lock();
    return ids->contains(what.id) || ids->contains(what.progress_id);
  }

  // The bytes sent, or why it stopped.
  Task<std::expected<uint64_t, TransferFailure>> send_chunks(const FileToSend& what, File& file,
                                                             Receiver<OfferAnswer>& answers) {
    uint64_t sent = 0;
    for (uint32_t seq = 0;; ++seq) {
      if (cancelled(what)) co_return failure(Cancelled{});
      if (auto answer = answers.try_receive(); answer && failure_of(answer)) co_return failure(*failure_of(answer));
      // The chunk is read and compressed on the disk thread, so that the session's thread, which also takes in
      // the host's pictures, spends no time on it.
      auto chunk = co_await on_disk(*disk_, [&] { return read_coded_chunk(file); });
      if (!chunk) {
        kLog.warn("files: could not read the file being sent", {{"error", chunk.error()}});
        std::ignore = co_await control_.send(message::Cancel{what.id});
        co_return failure_text("Tavrel could not read that file.");
      }
      if (chunk->size == 0) co_return sent;
      if (!co_await bulk_.send(message::Chunk{what.id, seq, chunk->coded.form, std::move(chunk->coded.bytes)})) {
        co_return failure(Lost{});
      }
      sent += chunk->size;
      if (policy_.byte_limit) policy_.carry(chunk->size);
      std::ignore = events_.try_send(event::Progress{what.progress_id, what.bytes_before + sent});
    }
  }

  TransferPolicy policy_;
  SharedUnderWay under_way_;
  std::shared_ptr<asio::thread_pool> disk_;
  Sender<FileMessage> control_;
  Sender<FileMessage> bulk_;
  Sender<FileEvent> events_;
  std::shared_ptr<CancelledIds> cancelled_;
  TransferIds ids_{kViewerSide};
  struct Waiting {
    uint64_t id = 0;
    std::optional<uint64_t> folder;
    Sender<OfferAnswer> answers;
  };
  std::optional<Waiting> waiting_;
};

}  // namespace tavrel::files
