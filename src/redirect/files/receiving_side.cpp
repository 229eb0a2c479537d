#include "redirect/files/receiving_side.hpp"

#include <limits>

#include "common/base/enum_table.hpp"
#include "common/base/log.hpp"
#include "common/base/overloaded.hpp"
#include "common/base/text.hpp"
#include "redirect/files/received_name.hpp"
#include "stream/wire/payload_codec.hpp"

namespace tavrel::files {

namespace {

constexpr log::Target kLog{"vesk_client::files"};

using namespace message;

uint64_t saturating_add(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

std::string reason_name(const RefuseReason& reason) {
  constexpr VariantNames<RefuseReason> names(
      {"NotPermitted", "TooLarge", "BadName", "NoRoom", "Busy", "Declined", "Failed"});
  return std::string(names[reason]);
}

event::Failed failed(TransferFailure failure, uint64_t id) { return {std::move(failure), id, true}; }

}  // namespace

Reaction ReceivingSide::receive(FileMessage message) {
  Reaction out;
  std::visit(
      Overloaded{
          [&](Offer& offer) {
            if (!TransferIds(side_).is_peers(offer.transfer_id)) {
              kLog.warn("files: an offer with an id that is not the peer's", {{"transfer_id", offer.transfer_id}});
              out.stop = true;
            } else if (offer.place) {
              on_folder_file(out, offer);
            } else {
              take_offer(out, {.name = std::move(offer.name), .id = offer.transfer_id, .size = offer.size});
            }
          },
          [&](FolderOffer& offer) {
            if (!TransferIds(side_).is_peers(offer.folder_id)) {
              kLog.warn("files: a folder with an id that is not the peer's", {{"folder_id", offer.folder_id}});
              out.stop = true;
            } else if (offer.files > kFolderFilesMax) {
              out.send.push_back(Refuse{offer.folder_id, refuse::Failed{"That folder has too many files."}});
            } else {
              take_offer(out, {.folder = true,
                               .name = std::move(offer.name),
                               .id = offer.folder_id,
                               .size = offer.size,
                               .files = offer.files});
            }
          },
          [&](FolderAccept& accept) {
            out.answers.emplace_back(accept.folder_id, answer::Accepted{std::move(accept.final_name)});
          },
          [&](FolderDir& dir) { on_folder_dir(out, dir); },
          [&](FolderDone& done) { on_folder_done(out, done.folder_id); },
          [&](Accept& accept) {
            if (accept.offset == 0) {
              out.answers.emplace_back(accept.transfer_id, answer::Accepted{std::move(accept.final_name)});
              return;
            }
            kLog.warn("files: asked to resume, which this build cannot",
                      {{"transfer_id", accept.transfer_id}, {"offset", accept.offset}});
            out.send.push_back(Cancel{accept.transfer_id});
            out.answers.emplace_back(accept.transfer_id,
                                     answer::Refused{refuse::Failed{"Tavrel could not resume that."}});
          },
          [&](Refuse& refused) { out.answers.emplace_back(refused.id, answer::Refused{std::move(refused.reason)}); },
          [&](Chunk& chunk) { on_chunk(out, chunk); }, [&](Finish& finish) { on_finish(out, finish.transfer_id); },
          [&](Complete& complete) {
            out.answers.emplace_back(complete.transfer_id,
                                     answer::Completed{std::move(complete.final_name), complete.bytes_written});
          },
          [&](Cancel& cancel) { on_cancel(out, cancel.id); },
          [&](TransferBar&) {},  // the viewer shows its own bar only when the person asks
      },
      message);
  return out;
}

TransferPolicy TransferPolicy::from_level(uint8_t level) {
  return {.may_send = level == 2, .may_receive = level == 1 || level == 2};
}

std::optional<RefuseReason> TransferPolicy::check_byte_limit(uint64_t size) const {
  if (byte_limit && saturating_add(carried->load(), size) > *byte_limit) return refuse::TooLarge{*byte_limit};
  return std::nullopt;
}

bool TransferPolicy::carry(uint64_t bytes) const {
  const uint64_t now = saturating_add(carried->fetch_add(bytes), bytes);
  return !byte_limit || now <= *byte_limit;
}

void ReceivingSide::take_offer(Reaction& out, PendingOffer offer) {
  std::optional<RefuseReason> refused;
  auto cleaned = sanitize_peer_name(offer.name);
  if (!policy_.may_receive) {
    refused = refuse::NotPermitted{};
  } else if (!target_) {
    refused = refuse::NoRoom{};
  } else if (busy()) {
    refused = refuse::Busy{};
  } else if (auto too_large = policy_.check_byte_limit(offer.size)) {
    refused = std::move(too_large);
  } else if (!cleaned) {
    refused = refuse::BadName{};
  }
  if (refused) {
    kLog.info("files: refused an offer", {{"reason", reason_name(*refused)}});
    out.send.push_back(Refuse{offer.id, std::move(*refused)});
    return;
  }
  offer.name = std::move(*cleaned);
  if (!policy_.ask_first) {
    start_accepted(out, offer, std::nullopt);
    return;
  }
  out.events.push_back(event::AskToSave{offer.name, offer.id, offer.size, offer.files, offer.folder});
  pending_ = std::move(offer);
}

Reaction ReceivingSide::decide(uint64_t id, uint64_t size, bool accept, const std::optional<Path>& chosen) {
  Reaction out;
  // The answer binds to the offer that was shown: nothing else may take it.
  if (!pending_ || pending_->id != id || pending_->size != size) return out;
  const PendingOffer offer = *std::exchange(pending_, std::nullopt);
  if (!accept) {
    out.send.push_back(Refuse{offer.id, refuse::Declined{}});
    out.events.push_back(failed(RefuseReason{refuse::Declined{}}, offer.id));
    return out;
  }
  start_accepted(out, offer, chosen);
  return out;
}

void ReceivingSide::start_accepted(Reaction& out, const PendingOffer& offer, const std::optional<Path>& chosen) {
  const auto refuse_with = [&](RefuseReason reason) {
    kLog.info("files: refused an offer", {{"reason", reason_name(reason)}});
    out.events.push_back(failed(reason, offer.id));
    out.send.push_back(Refuse{offer.id, std::move(reason)});
  };
  if (offer.folder) {
    auto started = target_->start_folder(offer.name, offer.size, chosen);
    if (auto* reason = std::get_if<RefuseReason>(&started)) return refuse_with(std::move(*reason));
    auto& partial = std::get<PartialFolder>(started);
    out.events.push_back(event::Started{partial.chosen_name(), offer.id, offer.size, true});
    out.send.push_back(FolderAccept{offer.id, partial.chosen_name()});
    folder_.emplace(CurrentFolder{std::move(partial), offer.id, offer.files, offer.size});
    return;
  }
  auto started = target_->start_file(offer.name, offer.size, chosen);
  if (auto* reason = std::get_if<RefuseReason>(&started)) return refuse_with(std::move(*reason));
  auto& partial = std::get<PartialFile>(started);
  out.events.push_back(event::Started{partial.chosen_name(), offer.id, offer.size, true});
  out.send.push_back(Accept{offer.id, partial.chosen_name(), 0});
  file_.emplace(CurrentFile{std::nullopt, std::move(partial), offer.id, offer.size});
}

void ReceivingSide::on_folder_file(Reaction& out, const Offer& offer) {
  const auto path = check_place_path(offer.place->path);
  const auto name = sanitize_peer_name(offer.name);
  if (!path || !name) return out.send.push_back(Refuse{offer.transfer_id, refuse::BadName{}});
  if (file_) return out.send.push_back(Refuse{offer.transfer_id, refuse::Busy{}});
  if (!folder_ || folder_->id != offer.place->folder_id) {
    return out.send.push_back(Refuse{offer.transfer_id, refuse::Failed{"That folder has stopped."}});
  }
  if (folder_->files_done >= folder_->files || saturating_add(folder_->bytes_done, offer.size) > folder_->size) {
    const std::string text = "The folder was larger than it said.";
    out.send.push_back(Refuse{offer.transfer_id, refuse::Failed{text}});
    out.events.push_back(failed(text, folder_->id));
    folder_.reset();
    return;
  }
  auto started = folder_->partial.start_file(*path, *name);
  if (auto* reason = std::get_if<RefuseReason>(&started)) {
    out.send.push_back(Refuse{offer.transfer_id, std::move(*reason)});
    return fail_folder(out, "Tavrel could not save that folder.");
  }
  auto& partial = std::get<PartialFile>(started);
  out.send.push_back(Accept{offer.transfer_id, partial.chosen_name(), 0});
  file_.emplace(CurrentFile{folder_->id, std::move(partial), offer.transfer_id, offer.size});
}

void ReceivingSide::on_folder_dir(Reaction& out, const FolderDir& dir) {
  if (!folder_ || folder_->id != dir.folder_id) return;
  // A folder that cannot be made as named fails the whole folder: reporting it complete would be a lie.
  const auto path = check_place_path(dir.path);
  if (!path || path->empty()) return fail_folder(out, "Tavrel could not make that folder.");
  const auto made = folder_->partial.make_dir(*path);
  if (!made) return fail_folder(out, "Tavrel could not make that folder.");
  // Counted by the folders made, parents included, as one message may name a path of many missing folders.
  folder_->dirs = saturating_add(folder_->dirs, *made);
  if (folder_->dirs > saturating_add(folder_->files, kFolderDirsBeyondFiles)) {
    const std::string text = "The folder was larger than it said.";
    out.send.push_back(Refuse{folder_->id, refuse::Failed{text}});
    out.events.push_back(failed(text, folder_->id));
    file_.reset();  // one of its files, if a peer sent the folder between its chunks
    folder_.reset();
  }
}

void ReceivingSide::on_chunk(Reaction& out, const Chunk& chunk) {
  if (!file_ || file_->id != chunk.transfer_id) return;
  if (is_cancelled(file_->id) || is_cancelled(file_->event_id())) {
    out.events.push_back(failed(Cancelled{}, file_->event_id()));
    return end_file();
  }
  if (chunk.seq != file_->next_seq) {
    kLog.warn("files: a gap in the chunks", {{"id", chunk.transfer_id}, {"seq", chunk.seq}});
    return fail_file(out, "The file arrived damaged.");
  }
  auto bytes = wire::decode_payload({chunk.form, chunk.bytes}, kChunkMax);
  if (!bytes) {
    kLog.warn("files: a chunk that does not decode", {{"id", chunk.transfer_id}, {"error", bytes.error()}});
    return fail_file(out, "The file arrived damaged.");
  }
  if (saturating_add(file_->written, bytes->size()) > file_->size)
    return fail_file(out, "The file was larger than it said.");
  if (!policy_.carry(bytes->size())) {
    const RefuseReason reason = refuse::TooLarge{*policy_.byte_limit};
    out.send.push_back(Refuse{file_->id, reason});
    out.events.push_back(failed(reason, file_->event_id()));
    return end_file();
  }
  if (auto written = file_->partial.write_all(*bytes); !written) {
    kLog.warn("files: could not write", {{"id", chunk.transfer_id}, {"error", written.error()}});
    return fail_file(out, "Tavrel could not write the file.");
  }
  file_->written += bytes->size();
  ++file_->next_seq;
  const uint64_t before = file_->folder_id ? folder_->bytes_done : 0;
  out.events.push_back(event::Progress{file_->event_id(), before + file_->written});
}

void ReceivingSide::on_finish(Reaction& out, uint64_t id) {
  if (!file_ || file_->id != id) return;
  if (file_->written != file_->size) return fail_file(out, "The file arrived shorter than it said.");
  CurrentFile file = std::move(*file_);
  file_.reset();
  auto placed = std::move(file.partial).finish();
  if (!placed) {
    kLog.warn("files: could not put the file in place", {{"id", id}, {"error", placed.error()}});
    const std::string text = "Tavrel could not save the file.";
    out.send.push_back(Refuse{id, refuse::Failed{text}});
    out.events.push_back(failed(text, file.event_id()));
    if (file.folder_id) folder_.reset();
    return;
  }
  const std::string final_name = path_text(placed->filename());
  out.send.push_back(Complete{id, final_name, file.written});
  if (!file.folder_id) {
    out.events.push_back(event::Finished{final_name, id, file.written, true, *placed});
    return;
  }
  ++folder_->files_done;
  folder_->bytes_done += file.written;
}

void ReceivingSide::on_folder_done(Reaction& out, uint64_t id) {
  if (!folder_ || folder_->id != id) return;
  CurrentFolder folder = std::move(*folder_);
  folder_.reset();
  file_.reset();  // one of its files still under way: the folder is short, and goes with it
  if (folder.files_done != folder.files || folder.bytes_done != folder.size) {
    const std::string text = "The folder arrived short.";
    out.send.push_back(Refuse{id, refuse::Failed{text}});
    out.events.push_back(failed(text, id));
    return;
  }
  const std::string chosen = folder.partial.chosen_name();
  auto placed = std::move(folder.partial).put_in_place();
  if (!placed) {
    kLog.warn("files: could not put the folder in place", {{"id", id}, {"error", placed.error()}});
    const std::string text = "Tavrel could not save " + chosen + ".";
    out.send.push_back(Refuse{id, refuse::Failed{text}});
    out.events.push_back(failed(text, id));
    return;
  }
  const std::string final_name = path_text(placed->filename());
  out.send.push_back(Complete{id, final_name, folder.bytes_done});
  out.events.push_back(event::Finished{final_name, id, folder.bytes_done, true, *placed});
}

void ReceivingSide::on_cancel(Reaction& out, uint64_t id) {
  if (file_ && (file_->id == id || file_->folder_id == id)) {
    out.events.push_back(failed(Cancelled{}, file_->event_id()));
    end_file();
  } else if (folder_ && folder_->id == id) {
    out.events.push_back(failed(Cancelled{}, id));
    folder_.reset();
  }
  if (pending_ && pending_->id == id) {
    pending_.reset();  // the prompt that shows it closes on this event
    out.events.push_back(failed(Cancelled{}, id));
  }
  out.answers.emplace_back(id, answer::Cancelled{});
}

void ReceivingSide::fail_file(Reaction& out, std::string text) {
  out.send.push_back(Refuse{file_->id, refuse::Failed{text}});
  out.events.push_back(failed(std::move(text), file_->event_id()));
  end_file();
}

void ReceivingSide::fail_folder(Reaction& out, std::string text) {
  if (!folder_) return;
  out.send.push_back(Cancel{folder_->id});
  out.events.push_back(failed(std::move(text), folder_->id));
  file_.reset();
  folder_.reset();
}

// A file of a folder takes its folder with it: this side has stopped that folder.
void ReceivingSide::end_file() {
  const bool in_folder = file_->folder_id.has_value();
  file_.reset();
  if (in_folder) folder_.reset();
}

}  // namespace tavrel::files
