#pragma once

#include <cstdint>
#include <map>
#include <mutex>

// Which calls are queued or running, and which of them the desktop has cancelled. Only those ids are kept: a cancel
// for a call that has ended, or never came, is dropped, so it cannot pile up or abort a later call that reuses
// the id. Shared by the lane reader, the worker and the running call's cancel check; each operation holds the lock
// for one lookup.
namespace tavrel::webauthn {

class CallBook {
 public:
  void queued(uint32_t id);
  void cancel(uint32_t id);  // only a queued or running call
  // The worker takes the call up: whether it was cancelled while it waited (it is then over).
  bool take_up(uint32_t id);
  bool is_cancelled(uint32_t id) const;
  void ended(uint32_t id);
  size_t size() const;

 private:
  struct Entry {
    uint32_t calls = 0;  // the desktop may reuse an id before its first call ended
    bool cancelled = false;
  };

  mutable std::mutex mutex_;
  std::map<uint32_t, Entry> calls_;
};

}  // namespace tavrel::webauthn
