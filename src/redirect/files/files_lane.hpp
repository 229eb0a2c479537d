#pragma once

#include <asio/thread_pool.hpp>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "common/base/shared.hpp"
#include "redirect/files/file_event.hpp"
#include "redirect/files/receiving_side.hpp"
#include "transport/async/channel.hpp"
#include "transport/async/task.hpp"
#include "transport/quic/connection.hpp"

// One session's files lane: it opens the lane, writes what the receiving side answers, reads what the host sends
// one message at a time, and puts the person's decisions to the receiving side. Disk work runs on the service's own
// thread, never on the network's; the lane waits for it before it reads on, so a slow disk holds the host back
// through the stream's flow control. The lane's low priority keeps file data behind input, clipboard and media.
namespace tavrel::files {

namespace command {
// The person's answer to the offer on show; `size` binds it to that very offer.
struct Answer {
  uint64_t id = 0;
  uint64_t size = 0;
  bool accept = false;
  std::optional<Path> chosen;
};
struct Cancel {
  uint64_t id = 0;
};
// A file or folder the person chose to send to the desktop.
struct SendPath {
  Path path;
};
// Asks the desktop to show its transfer bar.
struct TransferBar {};
}  // namespace command

using FileCommand = std::variant<command::Answer, command::Cancel, command::SendPath, command::TransferBar>;

// What a lane has under way, kept current by the lane, so that whoever ends it can say what was cut off.
struct UnderWay {
  std::optional<uint64_t> sending;    // this computer's upload
  std::optional<uint64_t> pending;    // the host's offer before the person
  std::optional<uint64_t> receiving;  // the host's file or folder being written

  // Failed(Lost) for each, in that order.
  std::vector<event::Failed> lost() const;
};
using SharedUnderWay = std::shared_ptr<Shared<UnderWay>>;

struct FilesLaneParts {
  TransferPolicy policy = TransferPolicy::from_level(2);
  std::shared_ptr<const SaveTarget> target;  // none: every offer is refused NoRoom
  Sender<FileEvent> events;
  Receiver<FileCommand> commands;
  std::shared_ptr<asio::thread_pool> disk;  // where every disk step runs
  SharedUnderWay under_way = std::make_shared<Shared<UnderWay>>();
};

// Runs until the host's side of the lane ends or breaks; then reports what was cut off as lost and deletes its
// partial files. On the session's runtime. A lane stopped from outside reports nothing itself: its stopper takes
// `under_way` and reports that.
Task<void> run_files_lane(quic::Connection connection, FilesLaneParts parts);

}  // namespace tavrel::files
