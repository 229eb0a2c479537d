#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "common/base/file.hpp"
#include "redirect/files/file_message.hpp"

// What the files lane tells the viewer's front end, and what it hands the task that waits on one of this computer's
// own offers. A transfer is named by its event id: a folder's id for a file inside it.
namespace tavrel::files {

namespace event {
struct AskToSave {
  std::string name;
  uint64_t id = 0;
  uint64_t size = 0;
  uint64_t files = 1;
  bool folder = false;
};
struct Started {
  std::string name;
  uint64_t id = 0;
  uint64_t size = 0;
  bool receiving = false;
};
struct Progress {
  uint64_t id = 0;
  uint64_t bytes = 0;
};
struct Finished {
  std::string final_name;
  uint64_t id = 0;
  uint64_t bytes = 0;
  bool receiving = false;
  std::optional<Path> path;  // where it really went, when this computer received it
};
struct Failed {
  TransferFailure failure;
  uint64_t id = 0;
  bool receiving = false;
};
}  // namespace event

using FileEvent = std::variant<event::AskToSave, event::Started, event::Progress, event::Finished, event::Failed>;

namespace answer {
struct Accepted {
  std::string final_name;
};
struct Refused {
  RefuseReason reason;
};
struct Completed {
  std::string final_name;
  uint64_t bytes_written = 0;
};
struct Cancelled {};
}  // namespace answer

using OfferAnswer = std::variant<answer::Accepted, answer::Refused, answer::Completed, answer::Cancelled>;

}  // namespace tavrel::files
