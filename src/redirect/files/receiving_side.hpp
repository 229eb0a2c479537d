#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/base/shared.hpp"
#include "redirect/files/file_event.hpp"
#include "redirect/files/partial_file.hpp"

// This computer's side of what the peer sends on the files lane: offers checked and put before the person, chunks
// written strictly in order into a partial file, whole files and folders put in place, and whatever fails deleted.
// It also turns the peer's answers to this computer's own offers into OfferAnswers. One transfer at a time.
//
// Owned by the lane task; every call may block on the disk, so the task makes each call off the network's thread and
// awaits it before it reads the next message. What a call says and emits comes back in its Reaction.
namespace tavrel::files {

inline constexpr uint64_t kFolderFilesMax = 200'000;
// An offer names its files and bytes, not its empty folders: a folder may hold as many of those as it has files, and
// this many more, so that a peer cannot fill the disk's records with folders the person never heard of.
inline constexpr uint64_t kFolderDirsBeyondFiles = 1'000;

struct Reaction {
  std::vector<FileMessage> send;                          // on the lane's control queue, in order
  std::vector<FileEvent> events;                          // for the front end
  std::vector<std::pair<uint64_t, OfferAnswer>> answers;  // for the waiting sender (deliver_answer)
  bool stop = false;                                      // the peer broke the lane's rules: end the lane
};

// The ids that the person cancelled; shared with the lane's command task.
using CancelledIds = Shared<std::set<uint64_t>>;

// A lane's own limits. The byte limit, when there is one, counts what the lane carried either way, in a count that
// its tasks share.
struct TransferPolicy {
  std::optional<uint64_t> byte_limit;
  std::shared_ptr<std::atomic<uint64_t>> carried = std::make_shared<std::atomic<uint64_t>>(0);
  bool may_send = false;
  bool may_receive = false;
  bool ask_first = true;

  // 0: nothing; 1: this computer receives; 2: both ways. The viewer's lanes take level 2.
  static TransferPolicy from_level(uint8_t level);
  // TooLarge when `size` more would go past the limit.
  std::optional<RefuseReason> check_byte_limit(uint64_t size) const;
  // Counts `bytes` more; false once the count is past the limit.
  bool carry(uint64_t bytes) const;
};

struct PendingOffer {
  bool folder = false;
  std::string name;  // cleaned
  uint64_t id = 0;
  uint64_t size = 0;
  uint64_t files = 1;
};

class ReceivingSide {
 public:
  // Without a target (no download folder known) every offer is refused NoRoom.
  ReceivingSide(TransferPolicy policy, std::shared_ptr<const SaveTarget> target,
                std::shared_ptr<CancelledIds> cancelled, uint8_t side = kViewerSide)
      : policy_(policy), target_(std::move(target)), cancelled_(std::move(cancelled)), side_(side) {}

  Reaction receive(FileMessage message);
  // The person's answer to the offer on show, which must be `id`: a later offer under the same id is not this one.
  Reaction decide(uint64_t id, uint64_t size, bool accept, const std::optional<Path>& chosen);

  const std::optional<PendingOffer>& pending() const { return pending_; }
  // The event id of the transfer under way: its file's, else its folder's.
  std::optional<uint64_t> current_id() const {
    if (file_) return file_->event_id();
    if (folder_) return folder_->id;
    return std::nullopt;
  }

 private:
  struct CurrentFile {
    std::optional<uint64_t> folder_id;  // when it belongs to the current folder
    PartialFile partial;
    uint64_t id = 0;
    uint64_t size = 0;
    uint64_t written = 0;
    uint32_t next_seq = 0;
    uint64_t event_id() const { return folder_id.value_or(id); }
  };
  struct CurrentFolder {
    PartialFolder partial;
    uint64_t id = 0;
    uint64_t files = 0;
    uint64_t size = 0;
    uint64_t files_done = 0;
    uint64_t bytes_done = 0;
    uint64_t dirs = 0;  // folders made for its empty folders, parents included
  };

  bool busy() const { return pending_ || file_ || folder_; }
  void take_offer(Reaction& out, PendingOffer offer);
  void start_accepted(Reaction& out, const PendingOffer& offer, const std::optional<Path>& chosen);
  void on_folder_file(Reaction& out, const message::Offer& offer);
  void on_folder_dir(Reaction& out, const message::FolderDir& dir);
  void on_chunk(Reaction& out, const message::Chunk& chunk);
  void on_finish(Reaction& out, uint64_t id);
  void on_folder_done(Reaction& out, uint64_t id);
  void on_cancel(Reaction& out, uint64_t id);
  void fail_file(Reaction& out, std::string text);
  void fail_folder(Reaction& out, std::string text);
  void end_file();
  bool is_cancelled(uint64_t id) const { return cancelled_ && cancelled_->lock()->contains(id); }

  TransferPolicy policy_;
  std::shared_ptr<const SaveTarget> target_;
  std::shared_ptr<CancelledIds> cancelled_;
  uint8_t side_;
  std::optional<PendingOffer> pending_;
  std::optional<CurrentFolder> folder_;
  std::optional<CurrentFile> file_;  // after the folder, so that it goes first: it may lie inside it
};

}  // namespace tavrel::files
