#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/base/thread_owner.hpp"
#include "redirect/files/file_event.hpp"

// The short notices that the session window shows while files come and go: a start, at most nine steps of progress
// in tenths (never 100%), the end, and why a transfer failed. Progress is measured against the item that started
// last, whatever the event's id. One per lane; on the thread that reads the lane's events.
namespace tavrel::files {

class TransferStatus {
 public:
  std::optional<std::string> text_for(const FileEvent& event);

 private:
  std::string label() const { return receiving_ ? "Receiving" : "Sending"; }

  std::string name_;
  uint64_t size_ = 0;
  uint64_t shown_step_ = 0;  // in tenths
  bool receiving_ = false;
  ThreadOwner owner_{"TransferStatus"};
};

// "512 bytes", "12 KB", "3.4 MB", "1.2 GB".
std::string human_size(uint64_t bytes);

}  // namespace tavrel::files
