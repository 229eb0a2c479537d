#include "redirect/files/file_message.hpp"

#include "common/base/overloaded.hpp"
#include "redirect/files/received_name.hpp"
#include "stream/wire/message_layouts.hpp"

// The files lane's field lists, in wire order.
#define FILES_LAYOUT(Type, ...)                             \
  template <>                                               \
  struct Layout<Type> {                                     \
    using T = Type;                                         \
    static constexpr auto fields = std::tuple{__VA_ARGS__}; \
  }
#define FILES_EMPTY(Type)                        \
  template <>                                    \
  struct Layout<Type> {                          \
    static constexpr auto fields = std::tuple{}; \
  }

namespace tavrel::wire {

using namespace files::message;
using namespace files::refuse;

FILES_LAYOUT(files::Place, &T::folder_id, &T::path);
FILES_EMPTY(NotPermitted);
FILES_LAYOUT(TooLarge, &T::limit_bytes);
FILES_EMPTY(BadName);
FILES_EMPTY(NoRoom);
FILES_EMPTY(Busy);
FILES_EMPTY(Declined);
FILES_LAYOUT(Failed, &T::text);
FILES_LAYOUT(Offer, &T::transfer_id, &T::name, &T::size, &T::place);
FILES_LAYOUT(FolderOffer, &T::folder_id, &T::name, &T::files, &T::size);
FILES_LAYOUT(FolderAccept, &T::folder_id, &T::final_name);
FILES_LAYOUT(FolderDir, &T::folder_id, &T::path);
FILES_LAYOUT(FolderDone, &T::folder_id);
FILES_LAYOUT(Accept, &T::transfer_id, &T::final_name, &T::offset);
FILES_LAYOUT(Refuse, &T::id, &T::reason);
FILES_LAYOUT(Chunk, &T::transfer_id, &T::seq, &T::form, &T::bytes);
FILES_LAYOUT(Finish, &T::transfer_id);
FILES_LAYOUT(Complete, &T::transfer_id, &T::final_name, &T::bytes_written);
FILES_LAYOUT(Cancel, &T::id);
FILES_LAYOUT(TransferBar, &T::show);

}  // namespace tavrel::wire

#undef FILES_LAYOUT
#undef FILES_EMPTY

namespace tavrel::files {

Bytes encode_file_message(const FileMessage& message) { return wire::encode(message); }

Result<FileMessage> decode_file_message(ByteView body) { return wire::decode<FileMessage>(wire::WireReader(body)); }

std::string outcome_text(const TransferFailure& failure) {
  return std::visit(
      Overloaded{
          [](const RefuseReason& reason) -> std::string {
            return std::visit(
                Overloaded{
                    [](const refuse::NotPermitted&) -> std::string {
                      return "This desktop doesn't allow that file transfer.";
                    },
                    [](const refuse::TooLarge&) -> std::string {
                      return "That file is larger than this desktop allows.";
                    },
                    [](const refuse::BadName&) -> std::string { return "That file's name can't be used."; },
                    [](const refuse::NoRoom&) -> std::string { return "There isn't enough free space for that file."; },
                    [](const refuse::Busy&) -> std::string { return "Another file is still transferring."; },
                    [](const refuse::Declined&) -> std::string { return "It wasn't accepted."; },
                    [](const refuse::Failed& failed) { return failed.text; },
                },
                reason);
          },
          [](const Cancelled&) -> std::string { return "The transfer was cancelled."; },
          [](const Lost&) -> std::string { return "The connection went before the file finished."; },
          [](const std::string& text) { return text; },
      },
      failure);
}

std::optional<std::vector<std::string>> check_place_path(const std::vector<std::string>& parts) {
  if (parts.size() > kPlaceDepthMax) return std::nullopt;
  return sanitize_place(parts);
}

}  // namespace tavrel::files
