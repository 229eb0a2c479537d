#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/base/bytes.hpp"
#include "common/base/error.hpp"
#include "stream/wire/clipboard_wire.hpp"

// The messages of the files lane, the same at both ends. Each end numbers what it offers from one counter whose
// bit 0 is its side (the viewer is side 1), so that an offer can never take the id of one going the other way.
namespace tavrel::files {

// 0x50000: a chunk carries at most 256 KiB of payload, and its frame a little more.
inline constexpr uint32_t kFileFrameMax = 327'680;
inline constexpr size_t kChunkMax = 262'144;
inline constexpr size_t kPlaceDepthMax = 32;

struct Place {
  uint64_t folder_id = 0;
  std::vector<std::string> path;  // the folder parts leading to the file

  bool operator==(const Place&) const = default;
};

namespace refuse {
struct NotPermitted {};
struct TooLarge {
  uint64_t limit_bytes = 0;
};
struct BadName {};
struct NoRoom {};
struct Busy {};
struct Declined {};
struct Failed {
  std::string text;
};
}  // namespace refuse

using RefuseReason = std::variant<refuse::NotPermitted, refuse::TooLarge, refuse::BadName, refuse::NoRoom, refuse::Busy,
                                  refuse::Declined, refuse::Failed>;

namespace message {
struct Offer {
  uint64_t transfer_id = 0;
  std::string name;
  uint64_t size = 0;
  std::optional<Place> place;  // for a file inside an offered folder
};
struct FolderOffer {
  uint64_t folder_id = 0;
  std::string name;
  uint64_t files = 0;
  uint64_t size = 0;
};
struct FolderAccept {
  uint64_t folder_id = 0;
  std::string final_name;
};
struct FolderDir {  // an empty folder inside the offered one
  uint64_t folder_id = 0;
  std::vector<std::string> path;
};
struct FolderDone {
  uint64_t folder_id = 0;
};
struct Accept {
  uint64_t transfer_id = 0;
  std::string final_name;
  uint64_t offset = 0;
};
struct Refuse {
  uint64_t id = 0;
  RefuseReason reason;
};
struct Chunk {
  uint64_t transfer_id = 0;
  uint32_t seq = 0;
  wire::PayloadForm form = wire::PayloadForm::Raw;
  Bytes bytes;
};
struct Finish {
  uint64_t transfer_id = 0;
};
struct Complete {
  uint64_t transfer_id = 0;
  std::string final_name;
  uint64_t bytes_written = 0;
};
struct Cancel {
  uint64_t id = 0;
};
struct TransferBar {
  std::optional<bool> show;
};
}  // namespace message

using FileMessage = std::variant<message::Offer, message::FolderOffer, message::FolderAccept, message::FolderDir,
                                 message::FolderDone, message::Accept, message::Refuse, message::Chunk, message::Finish,
                                 message::Complete, message::Cancel, message::TransferBar>;

Bytes encode_file_message(const FileMessage& message);
Result<FileMessage> decode_file_message(ByteView body);

// Why a transfer did not complete, and the person's text for it.
struct Cancelled {};
struct Lost {};
using TransferFailure = std::variant<RefuseReason, Cancelled, Lost, std::string>;
std::string outcome_text(const TransferFailure& failure);

// One end's transfer ids: 1, 3, 5, ... for the viewer, 2, 4, 6, ... for the host.
class TransferIds {
 public:
  explicit TransferIds(uint8_t side) : side_(side), next_(2 - side) {}

  uint64_t next() { return std::exchange(next_, next_ + 2); }
  // An offer from the other end carries the other side's bit.
  bool is_peers(uint64_t id) const { return (id & 1) != side_; }

 private:
  uint8_t side_;
  uint64_t next_;
};

inline constexpr uint8_t kViewerSide = 1;

// The receiving side's check of a file's place in an offered folder: not too deep, and every part a clean name.
std::optional<std::vector<std::string>> check_place_path(const std::vector<std::string>& parts);

}  // namespace tavrel::files
