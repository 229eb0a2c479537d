// The receiving side of the files lane fed what a hostile host may send, in any order: offers of files and folders,
// chunks, finishes, folder parts, cancels, answers to offers never made. The first byte sets the lane's policy; then
// each piece (behind a two-byte length) is one frame's body, or, when it starts with 0xFF, the person's answer to
// the offer on show, or, with 0xFE, the person cancelling what is under way.
//
// Whatever came, nothing may appear outside the two folders it may save into; what was reported saved must be there
// under its name and of its size; and once the side is gone, nothing else is left.
#include <unistd.h>

#include <set>

#include "common/base/text.hpp"
#include "fuzz/fuzz_target.hpp"
#include "redirect/files/receiving_side.hpp"

namespace tavrel::files {
namespace {

// The input's own folder, emptied after each input.
const Path& scratch() {
  static const Path folder = std::filesystem::temp_directory_path() / ("tavrel-fuzz-files-" + std::to_string(getpid()));
  return folder;
}

uint64_t bytes_under(const Path& path) {
  if (!std::filesystem::is_directory(path)) return std::filesystem::file_size(path);
  uint64_t total = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

std::set<Path> everything_under(const Path& folder) {
  std::set<Path> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) found.insert(entry.path());
  return found;
}

TransferPolicy policy_of(uint8_t bits) {
  TransferPolicy policy = TransferPolicy::from_level(bits & 3);
  policy.ask_first = !(bits & 4);
  if (bits & 8) policy.byte_limit = 64 * 1024;
  return policy;
}

class Run {
 public:
  explicit Run(uint8_t bits)
      : downloads_(scratch() / "downloads"),
        chosen_(scratch() / "chosen"),
        free_(bits & 16 ? std::optional<uint64_t>(kFreeSpaceReserve + 4096) : std::nullopt),
        side_(std::in_place, policy_of(bits),
              std::make_shared<SaveTarget>(downloads_, [this](const Path&) { return free_; }), cancelled_) {}

  void step(ByteView piece) {
    if (!piece.empty() && piece[0] == 0xFF) return answer(piece.subspan(1));
    if (!piece.empty() && piece[0] == 0xFE) {
      if (auto id = side_->current_id()) cancelled_->lock()->insert(*id);
      return;
    }
    if (stopped_) return;
    auto message = decode_file_message(piece);
    if (!message) return;  // the lane would end here; what follows tries other states
    take(side_->receive(*std::move(message)));
  }

  void check_saved() const {
    for (const Path& entry : std::filesystem::directory_iterator(scratch())) {
      FUZZ_CHECK(entry == downloads_ || entry == chosen_);
    }
    for (const auto& [path, bytes] : saved_) {
      FUZZ_CHECK(path.parent_path() == downloads_ || path.parent_path() == chosen_);
      FUZZ_CHECK(std::filesystem::exists(path) && bytes_under(path) == bytes);
    }
  }

  // Once the side is gone, as the lane drops it at its end, only what it saved is left.
  void end() {
    side_.reset();
    for (const Path& folder : {downloads_, chosen_}) {
      if (!std::filesystem::exists(folder)) continue;
      for (const Path& path : everything_under(folder)) {
        const bool saved = std::ranges::any_of(saved_, [&](const auto& entry) {
          const auto& [place, bytes] = entry;
          return path == place || path.native().starts_with(place.native() + "/");
        });
        FUZZ_CHECK(saved);
      }
    }
  }

 private:
  void answer(ByteView choice) {
    const auto& pending = side_->pending();
    if (!pending) return;
    const bool accept = choice.empty() || (choice[0] & 1);
    const bool elsewhere = !choice.empty() && (choice[0] & 2);
    take(side_->decide(pending->id, pending->size, accept, elsewhere ? std::optional(chosen_) : std::nullopt));
  }

  void take(const Reaction& reaction) {
    stopped_ = stopped_ || reaction.stop;
    for (const FileEvent& event : reaction.events) {
      if (const auto* finished = std::get_if<event::Finished>(&event)) {
        FUZZ_CHECK(finished->path.has_value());
        FUZZ_CHECK(path_text(finished->path->filename()) == finished->final_name);
        saved_.emplace_back(*finished->path, finished->bytes);
      }
    }
    for (const FileMessage& message : reaction.send) FUZZ_CHECK(!encode_file_message(message).empty());
    check_saved();
  }

  Path downloads_;
  Path chosen_;
  std::optional<uint64_t> free_;
  std::shared_ptr<CancelledIds> cancelled_ = std::make_shared<CancelledIds>();
  std::optional<ReceivingSide> side_;
  std::vector<std::pair<Path, uint64_t>> saved_;
  bool stopped_ = false;
};

}  // namespace
}  // namespace tavrel::files

TAVREL_FUZZ_TARGET(files) {
  using namespace tavrel::files;
  if (input.empty()) return;
  remove_tree(scratch());
  FUZZ_CHECK(tavrel::create_folders(scratch()).has_value());
  {
    Run run(input[0]);
    for (tavrel::ByteView piece : tavrel::fuzz::split_pieces(input.subspan(1))) run.step(piece);
    run.end();
  }
  remove_tree(scratch());
}
